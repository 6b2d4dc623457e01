// Each character as the key that types it in a layout, with the modifiers
// the layout needs, on made-up layouts of the three kinds that differ most:
// US, German (QWERTZ, AltGr, umlauts) and French (AZERTY, digits with Shift).

#include "KeyStrokes.h"

#include <gtest/gtest.h>

#include <map>

using namespace platform;

namespace {

// A layout as a table; scan codes as the keys' places on a US board.
struct TableLayout : KeyLayout {
    std::map<char16_t, LayoutKey> keys;
    std::map<std::uint16_t, std::uint16_t> scans;
    std::optional<LayoutKey> KeyFor(char16_t c) const override {
        const auto k = keys.find(c);
        if (k == keys.end()) return std::nullopt;
        return k->second;
    }
    std::uint16_t ScanCode(std::uint16_t vk) const override {
        const auto s = scans.find(vk);
        return s == scans.end() ? 0 : s->second;
    }
};

constexpr std::uint16_t kVkOem7 = 0xDE, kVkOem2 = 0xBF;

TableLayout Common() {
    TableLayout l;
    l.scans = {{kVkShift, 0x2A}, {kVkControl, 0x1D}, {kVkMenu, 0x38}, {kVkRightMenu, 0x38},
               {kVkTab, 0x0F},   {kVkReturn, 0x1C},  {'1', 0x02},     {'2', 0x03},
               {'Q', 0x10},      {'A', 0x1E},        {'E', 0x12},     {kVkOem7, 0x28},
               {kVkOem2, 0x35}};
    return l;
}

TableLayout Us() {
    TableLayout l = Common();
    l.keys = {{u'a', {'A'}},      {u'A', {'A', true}}, {u'z', {'Z'}},       {u'y', {'Y'}},
              {u'1', {'1'}},      {u'!', {'1', true}}, {u'@', {'2', true}}, {u'/', {kVkOem2}},
              {u'\'', {kVkOem7}}, {u'^', {'6', true}}};
    l.scans['Z'] = 0x2C;
    l.scans['Y'] = 0x15;
    return l;
}

TableLayout German() {
    TableLayout l = Common();
    l.keys = {{u'a', {'A'}},
              {u'z', {'Z'}},
              {u'y', {'Y'}},
              {u'1', {'1'}},
              {u'@', {'Q', false, true, true}},
              {u'\u20AC', {'E', false, true, true}},
              {u'\u00E4', {kVkOem7}},
              {u'^', {0xDC, false, false, false, true}},
              {u'/', {'7', true}}};
    // Z and Y change places.
    l.scans['Z'] = 0x15;
    l.scans['Y'] = 0x2C;
    l.scans['7'] = 0x08;
    return l;
}

TableLayout French() {
    TableLayout l = Common();
    l.keys = {{u'a', {'A'}},
              {u'q', {'Q'}},
              {u'1', {'1', true}},
              {u'2', {'2', true}},
              {u'&', {'1'}},
              {u'\u00E9', {'2'}},
              {u'^', {0xDD, false, false, false, true}}};
    // A and Q change places.
    l.scans['A'] = 0x10;
    l.scans['Q'] = 0x1E;
    return l;
}

// The events as text: "+X" down, "-X" up, "U+XXXX" one Unicode stroke.
std::string Shown(const std::vector<Stroke>& strokes) {
    std::string out;
    char buffer[32];
    for (const Stroke& s : strokes) {
        if (!out.empty()) out += " | ";
        for (std::size_t i = 0; i < s.events.size(); ++i) {
            const KeyEvent& e = s.events[i];
            if (i > 0) out += ' ';
            if (e.unicode) {
                std::snprintf(buffer, sizeof buffer, "%sU+%04X", e.up ? "-" : "+", e.scan);
            } else {
                std::snprintf(buffer, sizeof buffer, "%s%02X/%02X%s", e.up ? "-" : "+", e.vk,
                              e.scan, e.extended ? "e" : "");
            }
            out += buffer;
        }
    }
    return out;
}

TEST(KeyStrokes, CharactersAsTheLayoutsKeys) {
    const TableLayout us = Us(), de = German(), fr = French();
    const struct {
        const char* layout;
        const KeyLayout* keys;
        std::u16string text;
        const char* events;
        std::size_t fallbacks;
    } cases[] = {
        {"US", &us, u"aA", "+41/1E -41/1E | +10/2A +41/1E -41/1E -10/2A", 0},
        {"US", &us, u"zy", "+5A/2C -5A/2C | +59/15 -59/15", 0},
        {"US", &us, u"@", "+10/2A +32/03 -32/03 -10/2A", 0},
        // Not on the layout: Unicode, counted.
        {"US", &us, u"\u00E4\u20AC", "+U+00E4 -U+00E4 | +U+20AC -U+20AC", 2},
        // The same key codes, at the other key: the scan codes tell.
        {"German", &de, u"zy", "+5A/15 -5A/15 | +59/2C -59/2C", 0},
        // AltGr as the right Alt key, extended; never Ctrl with Alt.
        {"German", &de, u"@", "+A5/38e +51/10 -51/10 -A5/38e", 0},
        {"German", &de, u"\u20AC", "+A5/38e +45/12 -45/12 -A5/38e", 0},
        {"German", &de, u"\u00E4", "+DE/28 -DE/28", 0},
        {"German", &de, u"/", "+10/2A +37/08 -37/08 -10/2A", 0},
        // A dead key would wait for the next one and change it.
        {"German", &de, u"^a", "+U+005E -U+005E | +41/1E -41/1E", 1},
        {"French", &fr, u"12", "+10/2A +31/02 -31/02 -10/2A | +10/2A +32/03 -32/03 -10/2A", 0},
        {"French", &fr, u"&\u00E9", "+31/02 -31/02 | +32/03 -32/03", 0},
        {"French", &fr, u"aq", "+41/10 -41/10 | +51/1E -51/1E", 0},
        {"French", &fr, u"^", "+U+005E -U+005E", 1},
        // A pair beyond the basic plane is one Unicode stroke.
        {"US", &us, u"\U0001F600", "+U+D83D -U+D83D +U+DE00 -U+DE00", 1},
        // Control pictures go as they are, not counted.
        {"US", &us, u"a\u240D", "+41/1E -41/1E | +U+240D -U+240D", 0},
        // Without a layout, all Unicode and nothing to count.
        {"none", nullptr, u"a@", "+U+0061 -U+0061 | +U+0040 -U+0040", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        const TypeStep steps[] = {{TypeStep::Text, c.text}};
        const std::vector<Stroke> strokes = PlanStrokes(steps, c.keys);
        EXPECT_EQ(Shown(strokes), c.events);
        std::size_t fallbacks = 0;
        for (const Stroke& s : strokes) fallbacks += s.unicodeFallback;
        EXPECT_EQ(fallbacks, c.fallbacks);
        EXPECT_EQ(strokes.size(), StrokeCount(steps));
    }
}

TEST(KeyStrokes, TemplateKeysStayKeys) {
    const TableLayout us = Us();
    const TypeStep steps[] = {{TypeStep::Text, u"a"}, {TypeStep::Tab, {}}, {TypeStep::Enter, {}}};
    EXPECT_EQ(Shown(PlanStrokes(steps, &us)), "+41/1E -41/1E | +09/0F -09/0F | +0D/1C -0D/1C");
    EXPECT_EQ(Shown(PlanStrokes(steps, nullptr)),
              "+U+0061 -U+0061 | +09/00 -09/00 | +0D/00 -0D/00");
}

}  // namespace
