#pragma once
// Where Norvane keeps its files, following the XDG base directory rules.
#include <filesystem>

namespace norvane {

// $XDG_DATA_HOME/Norvane (default ~/.local/share/Norvane): database, EPO downloads.
std::filesystem::path DataFolder();

// $XDG_CACHE_HOME/Norvane (default ~/.cache/Norvane): map tiles kept for offline use.
std::filesystem::path CacheFolder();

// Folder of the running executable.
std::filesystem::path ProgramFolder();

}  // namespace norvane
