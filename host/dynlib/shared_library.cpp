#include "host/dynlib/shared_library.h"

#include <dlfcn.h>

#include <algorithm>
#include <vector>

namespace host {

bool LoadFunctions(const LibraryName& library, std::span<const char* const> symbols,
                   std::span<void*> functions, std::string* error) {
  const auto fail = [&](const char* why) {
    *error = std::string(library.name) + " (" + library.soname +
             "): " + (why != nullptr ? why : "not loaded");
    return false;
  };
  if (functions.size() != symbols.size()) return fail("the table does not match its names");
  void* handle = dlopen(library.soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return fail(dlerror());
  std::vector<void*> found;
  for (const char* symbol : symbols) {
    found.push_back(dlsym(handle, symbol));
    if (found.back() == nullptr) {
      const std::string why = dlerror();
      dlclose(handle);
      return fail(why.c_str());
    }
  }
  std::copy(found.begin(), found.end(), functions.begin());
  return true;
}

}  // namespace host
