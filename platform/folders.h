#pragma once

#include <filesystem>

namespace qm::platform {

// Where files live. Data the program ships (IDEfiles, help, examples) installs beside the
// program; whatever the user changes (settings, presets) lives in the user's config folder.

/// The folder of the running program's file.
std::filesystem::path programFolder();
/// programFolder()/name, e.g. the "IDEfiles" folder of shipped data.
std::filesystem::path dataFolder(const std::filesystem::path &name);
/// The user's config folder ($XDG_CONFIG_HOME, else ~/.config).
std::filesystem::path userConfigFolder();
/// The folder of the program's own user files: userConfigFolder()/"Quillmark"/"IDE". Not
/// created here; writers create it when they first write.
std::filesystem::path userFilesFolder();

} // namespace qm::platform
