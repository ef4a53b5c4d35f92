/*
 * Builds file URLs by plain string work, without looking at the disk. The small functions pick a
 * subfolder and file name, and TemplateImageUrl joins them to the folder and escapes the finished
 * path.
 */
#include "app/map_images.h"

#include "store/tracker_record.h"

namespace norvane::app {
namespace {

// A single pass, so an inserted "%" is not escaped again: "50% a" gives "50%25%20a". A path that
// is already escaped would be escaped twice.
std::string EscapePath(const std::string& path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    switch (c) {
      case ' ': out += "%20"; break;
      case '%': out += "%25"; break;
      case '#': out += "%23"; break;
      case '?': out += "%3F"; break;
      case '\\': out += '/'; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string TemplateImageUrl(const std::string& templateFolder, const std::string& relativeFile,
                             const std::string& fileName) {
  if (fileName.empty()) return "file:///";
  std::string path = templateFolder;
  if (!path.empty() && path.back() != '/') path += '/';
  path += relativeFile + fileName;
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  return "file://" + EscapePath(path);
}

std::string TrackerIconUrl(const std::string& templateFolder, int icon) {
  return TemplateImageUrl(templateFolder, "", IconFile(icon));
}

std::string TrackerDotUrl(const std::string& templateFolder, const std::string& dotImage) {
  return TemplateImageUrl(templateFolder, "Dot/", dotImage);
}

std::string FlagUrl(const std::string& templateFolder) { return TemplateImageUrl(templateFolder, "", "flag.png"); }

std::string PushpinUrl(const std::string& templateFolder, bool secondPoint) {
  return TemplateImageUrl(templateFolder, "", secondPoint ? "grn-pushpin.png" : "red-pushpin.png");
}

}  // namespace norvane::app
