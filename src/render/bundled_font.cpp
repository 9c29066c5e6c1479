// Finding the bundled font beside the executable.
#include "render/bundled_font.h"

#include <unistd.h>

#include <vector>

namespace render {

std::string BundledFontPath(const char* argv0) {
    // The executable's own folder, from /proc when there is one, else from argv[0].
    std::string dir;
    std::vector<char> buf(4096);
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n > 0) dir.assign(buf.data(), static_cast<size_t>(n));
    else if (argv0) dir = argv0;
    size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash);
    return dir + "/assets/DejaVuSans.ttf";
}

}  // namespace render
