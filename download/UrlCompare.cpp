/*
 * Compares two URLs byte by byte, folding ASCII capitals to lower case.
 */
#include "download/UrlCompare.h"

namespace {

unsigned char FoldCase(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

}  // namespace

bool SameUrl(const std::string& a, const std::string& b) {
  // Folding never changes a length, so different sizes settle it.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(static_cast<unsigned char>(a[i])) != FoldCase(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}
