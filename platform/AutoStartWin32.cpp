// The Run value in the current user's registry, through the W functions.

#include <windows.h>

#include <vector>

#include "AutoStart.h"
#include "HandlesWin32.h"
#include "TextWin32.h"

namespace platform {
namespace {

// Registry functions return their error code as the status, so rc itself becomes the failure's
// code, paired with the system's text for it.
RunFailure Failure(LSTATUS rc) {
    return {static_cast<std::uint32_t>(rc), SystemMessage(static_cast<DWORD>(rc))};
}

// Uses the expansion call's size protocol. The buffer starts 64 characters longer than the text. A
// result n that fits counts the terminator, hence n - 1. A larger n is the size needed, so the
// buffer grows to n and the call repeats, at most three times. A failing call, or three tries
// without fitting, gives back the text unexpanded.
std::wstring Expanded(const std::wstring& text) {
    std::wstring out(text.size() + 64, L'\0');
    for (int tries = 0; tries < 3; ++tries) {
        const DWORD n =
            ExpandEnvironmentStringsW(text.c_str(), out.data(), static_cast<DWORD>(out.size()));
        if (n == 0) return text;
        if (n <= out.size()) {
            out.resize(n - 1);
            return out;
        }
        out.resize(n);
    }
    return text;
}

class RegistryAutoStart : public AutoStart {
  public:
    // Asks for the type and size first, then reads into a buffer of that size. A missing key or
    // value is Missing. Any other error, or a type that is not text, is Unreadable with its code.
    RunValue Read() override {
        OwnedKey key;
        LSTATUS rc =
            RegOpenKeyExW(HKEY_CURRENT_USER, Widen(kRunKey).c_str(), 0, KEY_QUERY_VALUE, key.Put());
        if (rc == ERROR_FILE_NOT_FOUND) return {};
        if (rc != ERROR_SUCCESS) return Unreadable(rc);
        const std::wstring name = Widen(kRunValueName);
        DWORD type = 0, bytes = 0;
        rc = RegQueryValueExW(key.Get(), name.c_str(), nullptr, &type, nullptr, &bytes);
        if (rc == ERROR_FILE_NOT_FOUND) return {};
        if (rc != ERROR_SUCCESS) return Unreadable(rc);
        if (type != REG_SZ && type != REG_EXPAND_SZ) return Unreadable(ERROR_INVALID_DATA);
        // An over-long value is refused as invalid data before any buffer is allocated for it.
        if (bytes / sizeof(wchar_t) > kRunValueMaxChars) return Unreadable(ERROR_INVALID_DATA);
        // One spare character ends a text stored without its terminator.
        std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');
        DWORD got = bytes;
        rc = RegQueryValueExW(key.Get(), name.c_str(), nullptr, &type,
                              reinterpret_cast<BYTE*>(text.data()), &got);
        // Changed between the two calls: read as what it was at the first.
        if (rc == ERROR_MORE_DATA) return Unreadable(rc);
        if (rc == ERROR_FILE_NOT_FOUND) return {};
        if (rc != ERROR_SUCCESS) return Unreadable(rc);
        // The text is cut at its first zero, which drops a stored terminator and anything after an
        // embedded zero. For example, 12 bytes read give 6 characters, the last of them usually
        // the zero.
        std::wstring command(text.data(), got / sizeof(wchar_t));
        if (auto zero = command.find(L'\0'); zero != std::wstring::npos) command.resize(zero);
        // Only an expandable value has its environment references expanded; a plain REG_SZ is
        // returned as stored.
        if (type == REG_EXPAND_SZ) command = Expanded(command);
        return {RunValue::State::Present, Narrow(command), {}};
    }

    // Creates the Run key when it is missing and stores the command as REG_SZ. The size counts the
    // terminating zero, so a 3-character command is stored as 8 bytes.
    std::optional<RunFailure> Write(const std::string& command) override {
        OwnedKey key;
        LSTATUS rc =
            RegCreateKeyExW(HKEY_CURRENT_USER, Widen(kRunKey).c_str(), 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, key.Put(), nullptr);
        if (rc != ERROR_SUCCESS) return Failure(rc);
        const std::wstring text = Widen(command);
        rc = RegSetValueExW(key.Get(), Widen(kRunValueName).c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        if (rc != ERROR_SUCCESS) return Failure(rc);
        return std::nullopt;
    }

    // Opens the key with set rights only. A missing key or value counts as removed, as the
    // interface promises.
    std::optional<RunFailure> Remove() override {
        OwnedKey key;
        LSTATUS rc =
            RegOpenKeyExW(HKEY_CURRENT_USER, Widen(kRunKey).c_str(), 0, KEY_SET_VALUE, key.Put());
        if (rc == ERROR_FILE_NOT_FOUND) return std::nullopt;
        if (rc != ERROR_SUCCESS) return Failure(rc);
        rc = RegDeleteValueW(key.Get(), Widen(kRunValueName).c_str());
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return Failure(rc);
        return std::nullopt;
    }

  private:
    static RunValue Unreadable(LSTATUS rc) {
        return {RunValue::State::Unreadable, {}, Failure(rc)};
    }
};

}  // namespace

std::unique_ptr<AutoStart> OpenAutoStart() {
    return std::make_unique<RegistryAutoStart>();
}

}  // namespace platform
