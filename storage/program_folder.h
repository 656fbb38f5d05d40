// The folder of the running executable: the skins, sounds, service hosts
// and the web view module are installed beside it.
#pragma once

#include <string>

namespace qv {

// UTF-8 path of the executable's folder with a trailing '/'; "./" when the
// system cannot tell (the working folder is then the best guess).
const std::string& ExecutableFolder();

}  // namespace qv
