// Registry values for tests: keys under HKCU by default ("HKCR\..." and "HKLM\..." select
// another root); names and texts are UTF-8 on the command line and in the output.
#include <cstdio>

#include "tests/gui/driver/Commands.h"
#include "tests/gui/driver/Text.h"

namespace guidriver {

namespace {

struct RootName {
  const char* prefix;
  HKEY root;
};

// Each prefix includes its backslash, so a bare "HKCU" matches no row and is taken as a subkey of
// that name under the default root.
const RootName kRoots[] = {{"HKCU\\", HKEY_CURRENT_USER},
                           {"HKEY_CURRENT_USER\\", HKEY_CURRENT_USER},
                           {"HKCR\\", HKEY_CLASSES_ROOT},
                           {"HKEY_CLASSES_ROOT\\", HKEY_CLASSES_ROOT},
                           {"HKLM\\", HKEY_LOCAL_MACHINE},
                           {"HKEY_LOCAL_MACHINE\\", HKEY_LOCAL_MACHINE}};

// "HKLM\Software\X" gives HKEY_LOCAL_MACHINE and "Software\X", while "Software\X" alone goes under
// HKEY_CURRENT_USER. The prefix is compared with case.
std::wstring SplitRoot(const std::string& key, HKEY* root) {
  for (const RootName& name : kRoots) {
    size_t length = strlen(name.prefix);
    if (key.compare(0, length, name.prefix) == 0) {
      *root = name.root;
      return Widen(key.substr(length));
    }
  }
  *root = HKEY_CURRENT_USER;
  return Widen(key);
}

// "@" or an empty name stands for the key's default value.
std::wstring ValueName(const std::string& name) { return name == "@" ? L"" : Widen(name); }

std::string TypeName(DWORD type) {
  switch (type) {
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_DWORD: return "REG_DWORD";
    case REG_BINARY: return "REG_BINARY";
    case REG_MULTI_SZ: return "REG_MULTI_SZ";
    case REG_NONE: return "REG_NONE";
  }
  return Hex(type);
}

// Two lower-case digits per byte without separators, the form ParseHexBytes reads: 0A FF gives
// "0aff".
std::string HexBytes(const BYTE* data, DWORD size) {
  std::string text;
  char pair[4];
  for (DWORD i = 0; i < size; ++i) {
    snprintf(pair, sizeof pair, "%02x", data[i]);
    text += pair;
  }
  return text;
}

// "TYPE VALUE": texts as UTF-8 (up to their first NUL), DWORDs in decimal, the rest in hex.
std::string FormatValue(DWORD type, const std::vector<BYTE>& data) {
  std::string value;
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    // Stored texts need not end in a NUL, so the length comes from the data size. Halving it turns
    // bytes into UTF-16 units and drops an odd last byte.
    std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / 2);
    size_t end = text.find(L'\0');
    value = Narrow(end == std::wstring::npos ? text : text.substr(0, end));
  } else if (type == REG_DWORD && data.size() == 4) {
    // A REG_DWORD whose size is not 4 bytes is printed in hex instead, so this read stays within
    // the data.
    value = std::to_string(*reinterpret_cast<const DWORD*>(data.data()));
  } else {
    value = HexBytes(data.data(), (DWORD)data.size());
  }
  return TypeName(type) + " " + value;
}

// Asks twice: the first call, without a buffer, yields the size and the second fills the buffer. A
// value that grows in between makes the second call fail, and the result is false.
bool QueryValue(HKEY key, const std::wstring& name, DWORD* type, std::vector<BYTE>* data) {
  DWORD size = 0;
  if (RegQueryValueExW(key, name.c_str(), nullptr, type, nullptr, &size) != ERROR_SUCCESS) {
    return false;
  }
  data->assign(size, 0);
  return RegQueryValueExW(key, name.c_str(), nullptr, type, data->data(), &size) ==
         ERROR_SUCCESS;
}

bool ParseHexBytes(const std::string& text, std::vector<BYTE>* bytes) {
  // Each byte needs two digits, so "abc" is refused before anything is stored. A bad pair further
  // on also gives false, but the bytes before it are already in the vector.
  if (text.size() % 2) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    if (sscanf(text.substr(i, 2).c_str(), "%2x", &value) != 1) return false;
    bytes->push_back((BYTE)value);
  }
  return true;
}

// RegDeleteKeyW refuses a key that has subkeys, so the children are deleted first, depth first,
// and the key itself last.
LONG DeleteTree(HKEY root, const std::wstring& path) {
  HKEY key;
  LONG status = RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | KEY_WRITE, &key);
  if (status != ERROR_SUCCESS) return status;
  // A key name has at most 255 characters, which leaves one place for the NUL.
  wchar_t child[256];
  DWORD length = 256;
  // The index stays 0 because each deletion moves the next child into first place; counting up
  // would skip children.
  while (RegEnumKeyExW(key, 0, child, &length, nullptr, nullptr, nullptr, nullptr) ==
         ERROR_SUCCESS) {
    // A child that cannot be deleted would come up at index 0 for ever, so the loop ends here. The
    // final RegDeleteKeyW then fails on the remaining subkey, and that status reaches the caller.
    if (DeleteTree(key, child) != ERROR_SUCCESS) break;
    // The call overwrote length with the length of the name found, so it must be set back to the
    // buffer's full size.
    length = 256;
  }
  RegCloseKey(key);
  return RegDeleteKeyW(root, path.c_str());
}

// A missing key and a missing value both return 1 and print nothing.
int Get(HKEY root, const std::wstring& path, const std::string& name) {
  HKEY key;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 1;
  DWORD type = 0;
  std::vector<BYTE> data;
  bool found = QueryValue(key, ValueName(name), &type, &data);
  RegCloseKey(key);
  if (!found) return 1;
  PrintLine(FormatValue(type, data));
  return 0;
}

int List(HKEY root, const std::wstring& path) {
  HKEY key;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 1;
  // Value names can have up to 16383 characters, plus the NUL.
  wchar_t name[16384];
  for (DWORD index = 0;; ++index) {
    DWORD length = 16384;
    if (RegEnumValueW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    DWORD type = 0;
    std::vector<BYTE> data;
    // Enumeration supplies just the name; type and data are fetched by a second lookup, and a
    // value that can no longer be read is left out of the list.
    if (QueryValue(key, name, &type, &data)) {
      // An empty name is the default value, shown as "@", which ValueName turns back into the
      // empty name.
      PrintLine((length ? Narrow(name) : std::string("@")) + " " + FormatValue(type, data));
    }
  }
  RegCloseKey(key);
  return 0;
}

int Set(HKEY root, const std::wstring& path, const std::string& name, const std::string& type,
        const std::string& value) {
  HKEY key;
  // Opens the key or creates it with any missing parents. This happens before the type and value
  // are looked at, so the key exists even when the value is then refused.
  if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    PrintError("cannot create the key");
    return 1;
  }
  std::wstring wideName = ValueName(name);
  // Starts as a failure, so an unknown type, a bad number or bad hex text ends in the error below
  // with nothing written.
  LONG status = ERROR_INVALID_PARAMETER;
  if (type == "sz" || type == "expand") {
    // The size passed below is in bytes and includes the NUL: "ab" is stored as (2 + 1) * 2 = 6
    // bytes.
    std::wstring text = Widen(value);
    status = RegSetValueExW(key, wideName.c_str(), 0, type == "sz" ? REG_SZ : REG_EXPAND_SZ,
                            reinterpret_cast<const BYTE*>(text.c_str()),
                            (DWORD)((text.size() + 1) * sizeof(wchar_t)));
  } else if (type == "sz-nonul") {
    // The ANSI bytes without their terminating NUL, as a careless writer would store them.
    status = RegSetValueExA(key, Narrow(wideName).c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(value.data()), (DWORD)value.size());
  } else if (type == "dword") {
    unsigned long long number = 0;
    if (ParseNumber(value, &number)) {
      // Keeps the low 32 bits, so 4294967296 would be stored as 0.
      DWORD dword = (DWORD)number;
      status = RegSetValueExW(key, wideName.c_str(), 0, REG_DWORD,
                              reinterpret_cast<const BYTE*>(&dword), 4);
    }
  } else if (type == "binary") {
    std::vector<BYTE> bytes;
    if (ParseHexBytes(value, &bytes)) {
      status = RegSetValueExW(key, wideName.c_str(), 0, REG_BINARY, bytes.data(),
                              (DWORD)bytes.size());
    }
  } else if (type == "none") {
    status = RegSetValueExW(key, wideName.c_str(), 0, REG_NONE, nullptr, 0);
  }
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) PrintError("cannot set the value");
  return status == ERROR_SUCCESS ? 0 : 1;
}

// The words still include the action and the key, so a value name is the third. Without one the
// whole key goes, with its subkeys; "@" as the name removes just the default value.
int Delete(HKEY root, const std::wstring& path, const std::vector<std::string>& words) {
  if (words.size() < 3) return DeleteTree(root, path) == ERROR_SUCCESS ? 0 : 1;
  HKEY key;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_WRITE, &key) != ERROR_SUCCESS) return 1;
  LONG status = RegDeleteValueW(key, ValueName(words[2]).c_str());
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? 0 : 1;
}

}  // namespace

// The first word is the action and the second the key. Too few words for an action, or an unknown
// one, fall through to the usage code 2.
int CommandRegistry(const Arguments& args) {
  const std::vector<std::string>& words = args.Positional();
  if (words.size() < 2) return 2;
  HKEY root;
  std::wstring path = SplitRoot(words[1], &root);
  const std::string& action = words[0];
  if (action == "get" && words.size() >= 3) return Get(root, path, words[2]);
  if (action == "list") return List(root, path);
  if (action == "set" && words.size() >= 5) return Set(root, path, words[2], words[3], words[4]);
  // The type "none" stores no data, so its value word may be left out.
  if (action == "set" && words.size() == 4 && words[3] == "none") {
    return Set(root, path, words[2], "none", "");
  }
  if (action == "del") return Delete(root, path, words);
  // Answers by exit code alone. A key that exists but cannot be opened for reading also gives 1.
  if (action == "exists") {
    HKEY key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 1;
    RegCloseKey(key);
    return 0;
  }
  return 2;
}

}  // namespace guidriver
