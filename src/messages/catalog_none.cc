// A build without gettext's library (a Windows build without libintl)
// speaks English only.
#include "messages/catalog.h"

#include "platform/platform.h"

namespace glyforge::catalog {

void begin() {}

bool chinese() { return false; }

const char* text_codeset() { return platform::console_codeset(); }

const char* tr(const char* english) { return english; }

std::string tr(const std::string& english) { return english; }

const char* trn(const char* one, const char* many, unsigned long long n) { return n == 1 ? one : many; }

std::string catalogue_dir() { return {}; }

}  // namespace glyforge::catalog
