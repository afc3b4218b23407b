/*
 * Works out the shipped-data and user folders afresh on each call and caches nothing. The shipped
 * side starts at the executable's folder and probes for IDEfiles; the user side starts at the
 * config location Qt reports. The functions only compute paths.
 */
#include "folders.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <cstdlib>

namespace qm::platform {

static std::filesystem::path executableFolder()
{
    // Qt's path needs an application object; without one the /proc link is read, and if that fails
    // the working directory stands in.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath().toStdString();
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path(ec) : exe.parent_path();
}

std::filesystem::path shippedDataFolder(const std::filesystem::path &executableFolder)
{
    std::error_code ec;
    // With an error_code this does not throw: a folder that is missing or cannot be examined
    // counts as absent.
    if (std::filesystem::is_directory(executableFolder / "IDEfiles", ec))
        return executableFolder;
    // For a program in /opt/q/bin this gives /opt/q/share/quillmark-ide.
    const std::filesystem::path installed
        = executableFolder.parent_path() / "share" / "quillmark-ide";
    if (std::filesystem::is_directory(installed / "IDEfiles", ec))
        return installed;
    return executableFolder;
}

std::filesystem::path programFolder()
{
    return shippedDataFolder(executableFolder());
}

std::filesystem::path dataFolder(const std::filesystem::path &name)
{
    return programFolder() / name;
}

std::filesystem::path userConfigFolder()
{
    const QString qt = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (!qt.isEmpty())
        return qt.toStdString();
    // With no HOME either, the result is .config under the working directory.
    const char *home = std::getenv("HOME");
    return std::filesystem::path(home ? home : ".") / ".config";
}

std::filesystem::path userFilesFolder()
{
    return userConfigFolder() / "Quillmark" / "IDE";
}

} // namespace qm::platform
