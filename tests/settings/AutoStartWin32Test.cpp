// The Run value in the real registry: what the box reads back from each kind
// of value another program may have left there.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AutoStart.h"
#include "HandlesWin32.h"
#include "TextWin32.h"

using platform::RunValue;

namespace {

// The value goes however the test ends: left behind, it would start a
// program at every later start of the prefix's session.
struct RunValueGone {
    ~RunValueGone() { platform::OpenAutoStart()->Remove(); }
};

void Put(DWORD type, const void* data, DWORD bytes) {
    platform::OwnedKey key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, platform::Widen(platform::kRunKey).c_str(), 0,
                              nullptr, 0, KEY_SET_VALUE, nullptr, key.Put(), nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key.Get(), platform::Widen(platform::kRunValueName).c_str(), 0, type,
                             static_cast<const BYTE*>(data), bytes),
              ERROR_SUCCESS);
}

void PutText(DWORD type, const std::wstring& text, bool terminated = true) {
    Put(type, text.c_str(), DWORD((text.size() + (terminated ? 1 : 0)) * sizeof(wchar_t)));
}

TEST(AutoStartRegistry, ReadsBackWhatEachKindOfValueSays) {
    RunValueGone gone;
    auto start = platform::OpenAutoStart();
    ASSERT_FALSE(start->Remove());
    EXPECT_EQ(start->Read().state, RunValue::State::Missing);
    // Removing what is not there is no failure.
    EXPECT_FALSE(start->Remove());

    // As the box writes it, read back as it was written.
    const std::string command = "\"C:\\Users\\Jörg\\Stylorix\\Stylorix.exe\"";
    ASSERT_FALSE(start->Write(command));
    RunValue v = start->Read();
    EXPECT_EQ(v.state, RunValue::State::Present);
    EXPECT_EQ(v.Command, command);

    // Expandable: read as Windows starts it.
    wchar_t root[MAX_PATH] = {};
    ASSERT_GT(GetEnvironmentVariableW(L"SystemRoot", root, MAX_PATH), 0u);
    PutText(REG_EXPAND_SZ, L"\"%SystemRoot%\\Stylorix.exe\"");
    v = start->Read();
    EXPECT_EQ(v.state, RunValue::State::Present);
    EXPECT_EQ(v.Command, "\"" + platform::Narrow(root) + "\\Stylorix.exe\"");

    // Stored without its terminator: the whole text, nothing after it.
    PutText(REG_SZ, L"C:\\Tools\\Stylorix.exe", false);
    v = start->Read();
    EXPECT_EQ(v.state, RunValue::State::Present);
    EXPECT_EQ(v.Command, "C:\\Tools\\Stylorix.exe");

    // No text, or longer than any command: unreadable, with the reason.
    const DWORD number = 1;
    Put(REG_DWORD, &number, sizeof number);
    v = start->Read();
    EXPECT_EQ(v.state, RunValue::State::Unreadable);
    EXPECT_EQ(v.Failure.Error, DWORD(ERROR_INVALID_DATA));
    EXPECT_FALSE(v.Failure.Reason.empty());
    PutText(REG_SZ, std::wstring(platform::kRunValueMaxChars + 1, L'x'));
    EXPECT_EQ(start->Read().state, RunValue::State::Unreadable);

    ASSERT_FALSE(start->Remove());
    EXPECT_EQ(start->Read().state, RunValue::State::Missing);
}

}  // namespace
