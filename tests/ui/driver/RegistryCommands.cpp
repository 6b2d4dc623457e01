// Commands on the user's registry that the system's reg tool lacks: a key
// whose values cannot be written, as a locked-down machine has it.

#include <windows.h>

#include <aclapi.h>

#include "Driver.h"

namespace uidriver {

namespace {

struct SidFreer {
    void operator()(PSID sid) const noexcept { ::FreeSid(sid); }
};

// Everyone may read the key below HKEY_CURRENT_USER and change its access
// again; writing its values is denied unless `writable`.
void SetKeyWrites(const std::string& key, bool writable) {
    platform::OwnedKey k;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, platform::Widen(key).c_str(), 0, READ_CONTROL | WRITE_DAC,
                      k.Put()) != ERROR_SUCCESS)
        Fail("cannot open " + key);
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone))
        Fail("no SID for Everyone");
    const std::unique_ptr<void, SidFreer> sid(everyone);
    alignas(DWORD) BYTE buffer[256];
    auto* acl = reinterpret_cast<PACL>(buffer);
    SECURITY_DESCRIPTOR sd;
    if (!InitializeAcl(acl, sizeof buffer, ACL_REVISION) ||
        !AddAccessAllowedAce(acl, ACL_REVISION, writable ? KEY_ALL_ACCESS : KEY_READ | WRITE_DAC,
                             everyone) ||
        !InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE))
        Fail("cannot build the access list");
    const LSTATUS rc = RegSetKeySecurity(k.Get(), DACL_SECURITY_INFORMATION, &sd);
    if (rc != ERROR_SUCCESS) Fail("cannot set the access of " + key + ": " + std::to_string(rc));
}

}  // namespace

Commands RegistryCommands() {
    return {
        {"key-writes",
         {2, "KEY deny|allow: values of HKCU\\KEY cannot be written, or can again",
          [](const Args& a) {
              if (a[1] != "deny" && a[1] != "allow") Fail("deny or allow");
              SetKeyWrites(a[0], a[1] == "allow");
          }}},
    };
}

}  // namespace uidriver
