#include "folders.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <cstdlib>

namespace qm::platform {

std::filesystem::path programFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath().toStdString();
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path(ec) : exe.parent_path();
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
    const char *home = std::getenv("HOME");
    return std::filesystem::path(home ? home : ".") / ".config";
}

std::filesystem::path userFilesFolder()
{
    return userConfigFolder() / "Quillmark" / "IDE";
}

} // namespace qm::platform
