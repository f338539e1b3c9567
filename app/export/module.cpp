// Finding and opening the export modules. The program finds them from its own
// path (/proc/self/exe), never from the current directory or the environment,
// so an export runs the writers built with the program and nothing else.
#include "app/export/module.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <filesystem>

namespace pedido::exports {

namespace {

std::string module_name(std::string_view format) { return "pedido-export-" + std::string(format) + ".so"; }

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool write_through(std::string_view format, ItemReader& items, const ExportOptions& options, std::FILE* out,
                   std::string& error) {
  Writer write = load_module_writer(format, error);
  return write && write(items, options, out, error);
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// fontconfig, which the order sheet's module loads, loses one small block while
// it parses its configuration, once per process; the leak checker of sanitized
// builds is told to look past it. The program itself must say so: the checker
// asks before any module is loaded.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

std::vector<std::string> module_paths(std::string_view format) {
  std::error_code failed;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) return {};
  std::filesystem::path bin = program.parent_path();
  std::string name = module_name(format);
  return {(bin / name).string(), (bin / ".." / PEDIDO_MODULE_DIR / name).lexically_normal().string()};
}

Writer load_module_writer(std::string_view format, std::string& error) {
  const std::string prefix = "cannot export " + std::string(format) + ": ";
  std::vector<std::string> paths = module_paths(format);
  if (paths.empty()) {
    error = prefix + "the program's own path cannot be read (/proc/self/exe)";
    return nullptr;
  }
  std::string found;
  for (const std::string& path : paths) {
    if (exists(path)) {
      found = path;
      break;
    }
  }
  if (found.empty()) {
    error = prefix + "its module " + module_name(format) + " is not installed (looked for " + paths[0] +
            " and " + paths[1] + ")";
    return nullptr;
  }
  // Every symbol bound now: a module that does not fit the program fails here,
  // not halfway through an export.
  void* handle = ::dlopen(found.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    error = prefix + (why ? why : found + " cannot be loaded");
    return nullptr;
  }
  auto* entry = static_cast<const ExportModule*>(::dlsym(handle, kModuleEntry));
  if (!entry || entry->interface != kModuleInterface || !entry->write) {
    error = prefix + found + " is not a module of this build of the program";
    return nullptr;
  }
  return entry->write;
}

bool write_pdf_through_module(ItemReader& items, const ExportOptions& options, std::FILE* out,
                              std::string& error) {
  return write_through("pdf", items, options, out, error);
}

bool write_xlsx_through_module(ItemReader& items, const ExportOptions& options, std::FILE* out,
                               std::string& error) {
  return write_through("xlsx", items, options, out, error);
}

}  // namespace pedido::exports
