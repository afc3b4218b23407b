#pragma once

#include <filesystem>

namespace qm::platform {

// Where files live. Data the program ships (IDEfiles, Examples, Inc, help) lies beside the
// program in the build tree and in <prefix>/share/quillmark-ide when installed (the program in
// <prefix>/bin); whatever the user changes (settings, presets) lives in the user's config folder.

/// The folder of the shipped data for a program in `executableFolder`: that folder when it holds
/// IDEfiles, else ../share/quillmark-ide when that does, else the folder itself.
std::filesystem::path shippedDataFolder(const std::filesystem::path &executableFolder);
/// The shipped data folder of the running program: the program's folder in the Windows sense.
std::filesystem::path programFolder();
/// programFolder()/name, e.g. the "IDEfiles" folder of shipped data.
std::filesystem::path dataFolder(const std::filesystem::path &name);
/// The user's config folder ($XDG_CONFIG_HOME, else ~/.config).
std::filesystem::path userConfigFolder();
/// The folder of the program's own user files: userConfigFolder()/"Quillmark"/"IDE". Not
/// created here; writers create it when they first write.
std::filesystem::path userFilesFolder();

} // namespace qm::platform
