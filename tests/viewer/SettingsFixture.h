/*
 * Gives main-window tests direct access to the registry values the window keeps, so a test can
 * seed stored settings before the window opens and check what it wrote after it closes. Each
 * helper opens its own TRegistry on HKEY_LOCAL_MACHINE and appends its key to Maker, so callers
 * pass keys relative to the maker's key. SetUp installs the exception collector before the base
 * fixture starts the window, so errors raised while it starts land in Errors. TearDown runs the
 * base teardown before removing the handler, so anything raised on the way out is still collected.
 * TMark holds a key mark in the same shape whether it is read from its numbered subkey or from a
 * list row, so the two can be compared directly.
 */
#pragma once
// The main window on its own registry file, with what it stores read and written directly and
// the errors it reports collected instead of shown.

#include "MainWindowFixture.h"
#include "Registry.h"

#include <optional>

// A key mark as its row holds it: caption, line number, unit, description.
struct TMark {
    AnsiString Caption, Line, Unit, Description;
    // Defaulted equality compares all four fields, which lets EXPECT_EQ compare single marks and
    // whole vectors of marks.
    bool operator==(const TMark&) const = default;
};

class SettingsTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        Application->OnException = [this](const std::exception& e) { Errors.push_back(e.what()); };
        MainWindowTest::SetUp();
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        Application->OnException = nullptr;
    }
    // Paths below HKEY_LOCAL_MACHINE\SOFTWARE\Varnox.
    static void StoreInteger(const AnsiString& key, const AnsiString& name, int32_t value)
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        // ASSERT_TRUE in a void helper returns only from this helper on failure, so the write is
        // skipped while the calling test goes on.
        ASSERT_TRUE(reg.OpenKey(Maker + key, true)) << key;
        reg.WriteInteger(name, value);
    }
    static void StoreString(const AnsiString& key, const AnsiString& name, const AnsiString& value)
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(Maker + key, true)) << key;
        reg.WriteString(name, value);
    }
    static std::optional<int32_t> StoredInteger(const AnsiString& key, const AnsiString& name)
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        // Anything that is not an integer value under a key that opens gives nullopt, so a string
        // stored where an integer belongs fails a comparison against a number.
        if (!reg.OpenKeyReadOnly(Maker + key) || reg.GetDataType(name) != rdInteger) return std::nullopt;
        return reg.ReadInteger(name);
    }
    static AnsiString StoredString(const AnsiString& key, const AnsiString& name)
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        // Marker texts instead of an empty string let a check tell a missing key or value from a
        // stored empty text.
        if (!reg.OpenKeyReadOnly(Maker + key)) return "<no key>";
        if (!reg.ValueExists(name)) return "<no value>";
        return reg.ReadString(name);
    }
    static bool KeyExists(const AnsiString& key)
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        return reg.KeyExists(Maker + key);
    }
    static std::vector<AnsiString> SubKeys(const AnsiString& key)
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        TStringList names;
        // A key that cannot be opened gives the same empty list as a key with no subkeys; tests
        // pair this with KeyExists to tell them apart.
        if (reg.OpenKeyReadOnly(Maker + key)) reg.GetKeyNames(names);
        std::vector<AnsiString> result;
        for (int i = 0; i < names.Count(); ++i) result.push_back(names.Strings(i));
        return result;
    }
    // Everything below the maker's key, the window placement with it.
    static void ClearStored()
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        reg.DeleteKey("\\SOFTWARE\\Varnox");
    }
    static void StoreMark(int index, const TMark& m)
    {
        // Each mark is its own numbered subkey under KeyMarks, with the caption stored under
        // MeaningFullDesc.
        AnsiString key = "Zorvane\\KeyMarks\\" + IntToStr(index);
        StoreString(key, "MeaningFullDesc", m.Caption);
        StoreString(key, "Line Number", m.Line);
        StoreString(key, "Unit Name", m.Unit);
        StoreString(key, "Description", m.Description);
    }
    static TMark StoredMark(int index)
    {
        AnsiString key = "Zorvane\\KeyMarks\\" + IntToStr(index);
        // Fields come back in TMark order, so a missing value shows as a marker text in that field
        // when marks are compared.
        return {StoredString(key, "MeaningFullDesc"), StoredString(key, "Line Number"), StoredString(key, "Unit Name"),
                StoredString(key, "Description")};
    }
    void AddMark(const TMark& m) { Form->AddKeyMark(m.Caption, m.Line, m.Unit, m.Description); }
    std::vector<TMark> Marks()
    {
        std::vector<TMark> marks;
        TListItems* rows = Form->ListViewEx_KeyMarks->Items();
        for (int i = 0; i < rows->Count(); ++i) {
            TListSubItems sub = rows->Item(i)->SubItems();
            // The row caption is the mark's caption and the three subitems hold line, unit and
            // description, in TMark's field order.
            marks.push_back({rows->Item(i)->Caption(), sub.Strings(0), sub.Strings(1), sub.Strings(2)});
        }
        return marks;
    }

    // The trailing separator is why callers pass keys with no leading backslash.
    static inline const AnsiString Maker = "\\SOFTWARE\\Varnox\\";
    std::vector<AnsiString> Errors;
};
