// The settings record in the user's store, through the INI-style rules.

#include "Pen.h"
#include "RegistryIni.h"

// The values a read falls back to for an entry the store lacks, and for a Timeout or pause outside
// its bounds; fields not set here keep what a default-constructed TEinstell holds.
TEinstell DefaultEinstell() {
    TEinstell d;
    d.Comport = "COM1";
    d.Timeout = 10;
    d.URL = kDefaultURL;
    d.Archiv = true;
    d.TastaturVorlage = kDefaultTastaturVorlage;
    return d;
}

// Fills Einstell one field at a time from the settings section, each entry the store lacks taking
// the value from DefaultEinstell. Three integers are checked after reading, and a stored value out
// of range gives the default rather than the nearest bound: a Timeout below kMinTimeout reads back
// as 10.
void TDMPen::IniLes() {
    platform::RegistryIni ini(*store_, kSettingsKey);
    const char* s = kSettingsSection;
    const TEinstell d = DefaultEinstell();
    Einstell.Comport = ini.ReadString(s, "Comport", d.Comport);
    Einstell.Timeout = ini.ReadInteger(s, "Timeout", d.Timeout);
    if (Einstell.Timeout < kMinTimeout || Einstell.Timeout > kMaxTimeout)
        Einstell.Timeout = d.Timeout;
    Einstell.Download = ini.ReadInteger(s, "Download", d.Download);
    Einstell.URL = ini.ReadString(s, "URL", d.URL);
    Einstell.DownClip = ini.ReadBool(s, "DownClip", d.DownClip);
    Einstell.DownDel = ini.ReadBool(s, "DownDel", d.DownDel);
    // The stored integer keeps only its low eight bits when cast, so a stored 258 would read back
    // as 2.
    Einstell.ExpFormat = static_cast<std::uint8_t>(ini.ReadInteger(s, "ExpFormat", d.ExpFormat));
    Einstell.TrayMin = ini.ReadBool(s, "TrayMin", d.TrayMin);
    Einstell.TrayAuto = ini.ReadBool(s, "TrayAuto", d.TrayAuto);
    Einstell.StartMin = ini.ReadBool(s, "StartMin", d.StartMin);
    Einstell.Archiv = ini.ReadBool(s, "Archiv", d.Archiv);
    Einstell.Tastatur = ini.ReadBool(s, "Tastatur", d.Tastatur);
    Einstell.TastaturVorlage = ini.ReadString(s, "TastaturVorlage", d.TastaturVorlage);
    Einstell.TastaturPause = ini.ReadInteger(s, "TastaturPause", d.TastaturPause);
    if (Einstell.TastaturPause < 0 || Einstell.TastaturPause > kMaxTastaturPause)
        Einstell.TastaturPause = d.TastaturPause;
    Einstell.ArchivOrdner = ini.ReadString(s, "ArchivOrdner", d.ArchivOrdner);
    Einstell.Zusammenfassen = ini.ReadBool(s, "Zusammenfassen", d.Zusammenfassen);
    Einstell.TastaturCodePause = ini.ReadInteger(s, "TastaturCodePause", d.TastaturCodePause);
    if (Einstell.TastaturCodePause < 0 || Einstell.TastaturCodePause > kMaxTastaturCodePause)
        Einstell.TastaturCodePause = d.TastaturCodePause;
    Einstell.TastaturTasten = ini.ReadBool(s, "TastaturTasten", d.TastaturTasten);
}

// Writes every field IniLes reads, under the same names and section, with no bounds applied.
// IniLes checks the bounds only on reading, so a value written out of range comes back as its
// default. Close comes after the last write.
void TDMPen::IniSchreib() {
    platform::RegistryIni ini(*store_, kSettingsKey);
    const char* s = kSettingsSection;
    ini.WriteString(s, "Comport", Einstell.Comport);
    ini.WriteInteger(s, "Timeout", Einstell.Timeout);
    ini.WriteInteger(s, "Download", Einstell.Download);
    ini.WriteString(s, "URL", Einstell.URL);
    ini.WriteBool(s, "DownClip", Einstell.DownClip);
    ini.WriteBool(s, "DownDel", Einstell.DownDel);
    ini.WriteInteger(s, "ExpFormat", Einstell.ExpFormat);
    ini.WriteBool(s, "TrayMin", Einstell.TrayMin);
    ini.WriteBool(s, "TrayAuto", Einstell.TrayAuto);
    ini.WriteBool(s, "StartMin", Einstell.StartMin);
    ini.WriteBool(s, "Archiv", Einstell.Archiv);
    ini.WriteBool(s, "Tastatur", Einstell.Tastatur);
    ini.WriteString(s, "TastaturVorlage", Einstell.TastaturVorlage);
    ini.WriteInteger(s, "TastaturPause", Einstell.TastaturPause);
    ini.WriteString(s, "ArchivOrdner", Einstell.ArchivOrdner);
    ini.WriteBool(s, "Zusammenfassen", Einstell.Zusammenfassen);
    ini.WriteInteger(s, "TastaturCodePause", Einstell.TastaturCodePause);
    ini.WriteBool(s, "TastaturTasten", Einstell.TastaturTasten);
    ini.Close();
}
