// The option table and the GNU-style scanner over it.
#include "app/cli/arguments.h"

#include <array>

#include "app/i18n.h"

namespace pedido::cli {

namespace {

// Records the one command of the run. kEditor stands for none chosen yet, and repeating the same
// command is accepted; a different one is refused with both options named. An empty string means
// success, as for each apply function.
std::string choose(Arguments& a, Command command, std::string_view option) {
  if (a.command != Command::kEditor && a.command != command)
    return text_format(_("options '%s' and '%s' cannot be combined"), a.command_option.c_str(),
                       std::string(option).c_str());
  a.command = command;
  a.command_option = std::string(option);
  return "";
}

std::string names(auto&& list, auto&& name_of) {
  std::string text;
  for (const auto& entry : list) text += (text.empty() ? "" : ", ") + std::string(name_of(entry));
  return text;
}

std::string invalid_argument(std::string_view value, const char* option, const std::string& valid) {
  return text_format(_("invalid argument '%s' for '%s'; valid arguments are %s"), std::string(value).c_str(),
                     option, valid.c_str());
}

std::string apply_export(Arguments& a, std::string_view value) {
  // Set before choose makes the command kExport, so a run that parses without error as an export
  // has a format. A repeated --export replaces the earlier format.
  a.format = exports::find_format(value);
  if (!a.format) {
    return invalid_argument(value, "--export",
                            names(exports::formats(), [](const exports::Format& f) { return f.name; }));
  }
  return choose(a, Command::kExport, "--export");
}

std::string apply_code_page(Arguments& a, std::string_view value) {
  std::optional<rt::CodePage> page = rt::code_page_named(value);
  if (!page) {
    return invalid_argument(value, "--codepage", names(rt::code_pages(), [](rt::CodePage p) {
                              return std::to_string(static_cast<int>(p));
                            }));
  }
  a.code_page = *page;
  return "";
}

// --output and --title shape an export; alone they would be silently ignored.
std::string export_only(Arguments& a, std::string_view option) {
  // Only noted here, because --export may still follow; parse_arguments decides after the last
  // argument. The first such option is kept for the message.
  if (a.export_only_option.empty()) a.export_only_option = std::string(option);
  return "";
}

std::string apply_output(Arguments& a, std::string_view value) {
  if (value.empty())
    return _("invalid argument '' for '--output'; give a file name, or - for standard output");
  a.exporting.output = std::string(value);
  return export_only(a, "--output");
}

std::string apply_title(Arguments& a, std::string_view value) {
  // An empty title is accepted and stays distinct from no title, which leaves the optional unset.
  a.title = std::string(value);
  return export_only(a, "--title");
}

std::string apply_safe_csv(Arguments& a, std::string_view) {
  // Not passed to export_only: this option also depends on the format chosen, so it has its own
  // test at the end of parse_arguments.
  a.exporting.safe_csv = true;
  return "";
}

std::string apply_catalog(Arguments& a, std::string_view value) {
  if (value.empty())
    return _("invalid argument '' for '--catalog'; give the name of a CSV file or a DBF table");
  a.catalog = std::string(value);
  return "";
}

// The scanner and options() both read this table, so an entry added here is parsed and listed
// alike. Lambdas must capture nothing to convert to the apply pointer.
constexpr std::array kOptions = {
    Option{"help", 'h', "",
           [](Arguments& a, std::string_view) { return choose(a, Command::kHelp, "--help"); }},
    Option{"version", 'V', "",
           [](Arguments& a, std::string_view) { return choose(a, Command::kVersion, "--version"); }},
    Option{"export", 0, "FORMAT", apply_export},
    Option{"codepage", 0, "PAGE", apply_code_page},
    Option{"check", 0, "",
           [](Arguments& a, std::string_view) { return choose(a, Command::kCheck, "--check"); }},
    Option{"repair", 0, "",
           [](Arguments& a, std::string_view) { return choose(a, Command::kRepair, "--repair"); }},
    Option{"output", 0, "FILE", apply_output},
    Option{"title", 0, "TEXT", apply_title},
    Option{"safe-csv", 0, "", apply_safe_csv},
    Option{"catalog", 0, "FILE", apply_catalog},
};

// Tested by both scanning loops and by the final checks, so --title X --help shows the help
// instead of asking for --export.
bool stops_parsing(const Arguments& a) {
  return a.command == Command::kHelp || a.command == Command::kVersion;
}

// The long option `name` stands for: itself, or the one option it is a prefix of.
const Option* find_long(std::string_view name, std::string& error) {
  std::vector<const Option*> matches;
  for (const Option& o : kOptions) {
    // An exact name wins at once, even if it were also the start of a longer one.
    if (o.long_name == name) return &o;
    // Every name starts with an empty text, so without this test "--=x" would be called ambiguous
    // instead of unrecognized. As prefixes, "ch" finds check alone, while "c" fits codepage, check
    // and catalog.
    if (!name.empty() && o.long_name.starts_with(name)) matches.push_back(&o);
  }
  if (matches.size() == 1) return matches[0];
  if (matches.empty()) {
    error = text_format(_("unrecognized option '--%s'"), std::string(name).c_str());
  } else {
    error = text_format(_("option '--%s' is ambiguous; possibilities:"), std::string(name).c_str());
    for (const Option* o : matches) error += " '--" + std::string(o->long_name) + "'";
  }
  return nullptr;
}

}  // namespace

std::span<const Option> options() { return kOptions; }

Parsed parse_arguments(const std::vector<std::string_view>& args) {
  Parsed p;
  Arguments& a = p.arguments;
  bool options_end = false;
  for (size_t i = 0; i < args.size() && p.error.empty() && !stops_parsing(a); ++i) {
    std::string_view arg = args[i];
    // Only the first "--" ends the options; a later one is taken as the operand.
    if (!options_end && arg == "--") {
      options_end = true;
    } else if (!options_end && arg.starts_with("--")) {
      std::string_view body = arg.substr(2);
      size_t equals = body.find('=');
      // Without an equals sign, find gives npos and substr takes the whole body. The split is at
      // the first sign, so --title=a=b has the value a=b.
      std::string_view name = body.substr(0, equals);
      const Option* o = find_long(name, p.error);
      if (!o) break;
      // Messages give the full name even when the user typed a prefix.
      std::string spelled = "--" + std::string(o->long_name);
      std::string_view value;
      if (o->value_name.empty()) {
        // The sign alone is enough to refuse, so --check= fails although its value is empty.
        if (equals != std::string_view::npos) {
          p.error = text_format(_("option '%s' doesn't allow an argument"), spelled.c_str());
          break;
        }
      } else if (equals != std::string_view::npos) {
        value = body.substr(equals + 1);
      } else if (i + 1 < args.size()) {
        // The next argument is taken whatever it looks like: --title --check sets the title to
        // "--check". Advancing i keeps it from being scanned again.
        value = args[++i];
      } else {
        p.error = text_format(_("option '%s' requires an argument"), spelled.c_str());
        break;
      }
      p.error = o->apply(a, value);
    } else if (!options_end && arg.size() > 1 && arg[0] == '-') {
      // A lone "-" fails the length test above and becomes the operand. In -hV the h stops the
      // loop before V is looked at.
      for (size_t k = 1; k < arg.size() && p.error.empty() && !stops_parsing(a); ++k) {
        const Option* o = nullptr;
        for (const Option& candidate : kOptions) {
          if (candidate.short_name != 0 && candidate.short_name == arg[k]) o = &candidate;
        }
        if (!o) {
          p.error = text_format(_("invalid option -- '%c'"), arg[k]);
        } else if (o->value_name.empty()) {
          p.error = o->apply(a, "");
        } else if (k + 1 < arg.size()) {
          // The rest of the word is the value, so the cluster ends here.
          p.error = o->apply(a, arg.substr(k + 1));
          break;
        } else if (i + 1 < args.size()) {
          // Reached only at the last letter of the word, so the inner loop ends by itself after
          // the value is taken from the next argument.
          p.error = o->apply(a, args[++i]);
        } else {
          p.error = text_format(_("option requires an argument -- '%c'"), arg[k]);
        }
      }
    } else if (a.directory) {
      p.error = text_format(_("extra operand '%s'"), std::string(arg).c_str());
    } else {
      a.directory = std::string(arg);
    }
  }
  // Checked once all arguments are read, since options come in any order: --title X --export=csv
  // is as good as the reverse.
  if (p.error.empty() && !a.export_only_option.empty() && a.command != Command::kExport && !stops_parsing(a))
    p.error = text_format(_("option '%s' requires '--export'"), a.export_only_option.c_str());
  // The command is tested before the format is used, because format is null unless an export was
  // chosen.
  if (p.error.empty() && a.exporting.safe_csv && !stops_parsing(a) &&
      (a.command != Command::kExport || a.format->name != "csv"))
    p.error = _("option '--safe-csv' requires '--export=csv'");
  return p;
}

}  // namespace pedido::cli
