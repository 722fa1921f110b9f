#include "setup/SystemFiles.h"

#include "common/Names.h"

namespace vl::setup {
namespace {

// A value of a desktop entry: no line breaks, backslash escaped.
std::string EntryValue(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  return out;
}

// One argument of Exec: quoted, with the characters the format reserves escaped; '%' doubled
// so that no field code is read into a path.
std::string ExecArgument(std::string_view arg) {
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  return EntryValue(quoted + "\"");
}

}  // namespace

std::string UdevRuleText() {
  return "# Vocalon: the recorders (FTDI USB serial chips) belong to the service group.\n"
         "SUBSYSTEM==\"usb\", ENV{DEVTYPE}==\"usb_device\", ATTR{idVendor}==\"0403\", GROUP=\"" +
         std::string(names::kServiceAccount) + "\", MODE=\"0660\"\n";
}

std::string PolkitRuleText() {
  return "// Vocalon: members of the service group start, stop and restart the recording service.\n"
         "// Enabling it at boot is not granted here (that action names no unit); a helper of\n"
         "// root's does that for VLService.service alone.\n"
         "polkit.addRule(function(action, subject) {\n"
         "    if (action.id == \"org.freedesktop.systemd1.manage-units\" &&\n"
         "        action.lookup(\"unit\") == \"" +
         std::string(names::kServiceUnit) +
         "\" &&\n"
         "        subject.isInGroup(\"" +
         std::string(names::kServiceAccount) +
         "\")) {\n"
         "        var verb = action.lookup(\"verb\");\n"
         "        if (verb == \"start\" || verb == \"stop\" || verb == \"restart\")\n"
         "            return polkit.Result.YES;\n"
         "    }\n"
         "});\n";
}

std::string DesktopEntryText(std::string_view name, const std::filesystem::path& program,
                             std::string_view arguments, const std::filesystem::path& folder, bool autostart) {
  std::string exec = ExecArgument(program.string());
  if (!arguments.empty()) {
    exec += ' ';
    exec += ExecArgument(arguments);
  }
  std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=";
  text += EntryValue(name);
  text += "\nExec=";
  text += exec;
  text += "\nPath=";
  text += EntryValue(folder.string());
  text += "\nTerminal=false\n";
  if (autostart) text += "X-GNOME-Autostart-enabled=true\nNoDisplay=true\n";
  else text += "Categories=Network;Telephony;\n";
  return text;
}

}  // namespace vl::setup
