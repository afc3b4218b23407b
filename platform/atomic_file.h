#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace qm::platform {

// The write(2) the atomic writer calls; tests install one that writes short.
class FileWriteCall
{
public:
    virtual ~FileWriteCall() = default;
    /// As write(2): the bytes written, or -1 with errno set.
    virtual ssize_t write(int fd, const void *data, std::size_t size) = 0;
};

// The one way a file of the user's is saved: a reader sees the old file or the whole new one.
// The bytes go to a temporary file in the file's folder, every write checked, then fsync and
// rename. The temporary's name has a fixed length (so a file whose name is as long as the file
// system allows still saves) and is the same for every save of that file, so one that a killed
// save left behind is removed by the next. A link is written through to the file it names; the
// old file's mode is kept (a new file gets 0666 less the umask). Only a regular file is
// replaced, and not a read-only one. On failure the old file stays, no temporary file is left,
// and error() gives the reason.
class AtomicFile
{
public:
    struct Options
    {
        bool createFolder = false;          ///< make the folder when it is missing
        FileWriteCall *writeCall = nullptr; ///< null: the system's write
    };

    explicit AtomicFile(std::string path);
    AtomicFile(std::string path, Options options);
    /// An unfinished save is abandoned: the temporary file goes, the old file stays.
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    /// Makes the temporary file; write() calls it when not yet done. False once failed.
    bool open();
    /// Appends to the temporary file. False once failed.
    bool write(std::string_view bytes);
    /// Mode, fsync and close of the temporary file, the old file untouched.
    bool finishWriting();
    /// Puts the written file in the old one's place (finishWriting() first when not done).
    bool replace();
    /// Both, for the common case.
    bool commit() { return finishWriting() && replace(); }
    /// Drops the temporary file; the old file stays.
    void discard();

    bool failed() const { return !m_error.empty(); }
    /// The reason of the first failure, as the system words it or "not a regular file", "the
    /// file is read-only".
    const std::string &error() const { return m_error; }
    /// The file that is replaced: the path with its links followed.
    const std::string &targetPath() const { return m_target; }

    /// The temporary name every save of `fileName` uses, before its six random characters.
    static std::string temporaryPrefix(const std::string &fileName);

private:
    bool fail(const std::string &reason);
    void removeStaleTemporaries() const;

    std::string m_path;
    std::string m_target;
    std::string m_temp;
    Options m_options;
    int m_fd = -1;
    bool m_written = false;
    bool m_done = false;
    std::string m_error;
};

/// The whole file in one call, the folder made when missing. The reason on failure.
std::optional<std::string> writeFileAtomically(const std::string &path, std::string_view bytes,
                                               FileWriteCall *writeCall = nullptr);

} // namespace qm::platform
