#pragma once
// The image URLs passed to the map page: files below the template folder.
#include <string>

namespace norvane::app {

// "file://" + folder + relative path, blanks as "%20" (and "%", "#", "?" escaped
// too, which would otherwise end the path). An empty file name gives "file:///".
std::string TemplateImageUrl(const std::string& templateFolder, const std::string& relativeFile,
                             const std::string& fileName);

std::string TrackerIconUrl(const std::string& templateFolder, int icon);
std::string TrackerDotUrl(const std::string& templateFolder, const std::string& dotImage);
std::string FlagUrl(const std::string& templateFolder);
std::string PushpinUrl(const std::string& templateFolder, bool secondPoint);

}  // namespace norvane::app
