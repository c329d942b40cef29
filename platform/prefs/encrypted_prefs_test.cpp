/*
 * Checks the enciphered store from both sides: through EncryptedPrefs, and through Prefs and the
 * raw files underneath. The fixture gives each test its own folder and store and drops the cached
 * keys, so no key passes from one test to the next. Tests that change the key setting or imitate a
 * new process must call ResetForTests themselves, since the cache is otherwise kept for the same
 * store path.
 */
#include "platform/prefs/encrypted_prefs.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "platform/engine/log.h"
#include "platform/prefs/prefs.h"

namespace {

class EncryptedPrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A setting inherited from the shell would take the place of the key file that some tests
        // expect.
        unsetenv("GAME_PREFS_KEY");
        std::string tmpl = (std::filesystem::temp_directory_path() / "encprefs_test_XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        Prefs::UseFile(dir_ / "prefs.db");
        EncryptedPrefs::ResetForTests();
    }
    void TearDown() override {
        unsetenv("GAME_PREFS_KEY");
        // Keys and connection are dropped before the folder goes, so nothing still refers to the
        // removed files.
        EncryptedPrefs::ResetForTests();
        Prefs::Close();
        std::filesystem::remove_all(dir_);
    }
    // Everything on disk: the database and its write-ahead log.
    std::string RawFiles() const {
        std::string all;
        // Recent writes may sit only in the write-ahead log. When a file is absent, its stream
        // adds nothing.
        for (const char* name : {"prefs.db", "prefs.db-wal"}) {
            std::ifstream in(dir_ / name, std::ios::binary);
            std::stringstream s;
            s << in.rdbuf();
            all += s.str();
        }
        return all;
    }
    std::filesystem::path dir_;
};

}  // namespace

TEST_F(EncryptedPrefsTest, ValuesRoundTripAndAreNotReadableInTheFile) {
    EncryptedPrefs::SetString("pw", "gizliŞifre-12345");
    EncryptedPrefs::SetString("serverIP", "127.0.0.1");
    EncryptedPrefs::SetInt("serverPort", 21 + 3);
    EncryptedPrefs::SetFloat("controlsScale", 1.5f);
    EncryptedPrefs::SetString("empty", "");

    EXPECT_EQ(EncryptedPrefs::GetString("pw"), "gizliŞifre-12345");
    EXPECT_EQ(EncryptedPrefs::GetInt("serverPort"), 24);
    EXPECT_EQ(EncryptedPrefs::GetFloat("controlsScale"), 1.5f);
    // An empty string is a real value: its record holds just header, nonce and tag, and it must
    // not be taken for a missing key.
    EXPECT_EQ(EncryptedPrefs::GetString("empty", "x"), "");
    EXPECT_TRUE(EncryptedPrefs::HasKey("pw"));
    EXPECT_FALSE(EncryptedPrefs::HasKey("username"));
    EXPECT_EQ(EncryptedPrefs::GetString("username", "none"), "none");
    EXPECT_EQ(EncryptedPrefs::GetInt("pw", -1), -1);  // another type reads as missing
    EXPECT_FALSE(Prefs::HasKey("pw"));                 // the plain store does not know the name

    const std::string raw = RawFiles();
    // Without this check, the searches below would pass on files that could not be read.
    ASSERT_FALSE(raw.empty());
    for (const char* secret : {"gizli", "127.0.0.1", "serverIP", "serverPort", "controlsScale"})
        EXPECT_EQ(raw.find(secret), std::string::npos) << secret;

    // The key file beside the store is private; a new process reads the same values.
    const auto keyFile = dir_ / "prefs.db.key";
    ASSERT_TRUE(std::filesystem::exists(keyFile));
    EXPECT_EQ(std::filesystem::status(keyFile).permissions() &
                  (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
    // Closing the store and dropping the keys stands in for a restart: the next read has to take
    // the key from the file.
    Prefs::Close();
    EncryptedPrefs::ResetForTests();
    EXPECT_EQ(EncryptedPrefs::GetString("pw"), "gizliŞifre-12345");
}

TEST_F(EncryptedPrefsTest, FreshNonceEveryWriteAndTamperingIsDetected) {
    EncryptedPrefs::SetString("username", "ayse");
    const std::string name = EncryptedPrefs::StoredName("username");
    const std::string first = Prefs::GetString(name);
    EncryptedPrefs::SetString("username", "ayse");
    const std::string second = Prefs::GetString(name);
    // The text and key are the same both times, so only the random nonce makes the records differ.
    EXPECT_NE(first, second);
    EXPECT_EQ(EncryptedPrefs::GetString("username"), "ayse");

    LogCapture log;
    std::string changed = second;
    // The last hex digit belongs to the tag. It is swapped for another valid digit, so the record
    // passes the hex, length and version checks and fails only at authentication.
    changed[changed.size() - 1] = changed.back() == '0' ? '1' : '0';
    Prefs::SetString(name, changed);
    EXPECT_EQ(EncryptedPrefs::GetString("username", "none"), "none");
    // The warning names the preference but must not give away its value.
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "username"));
    EXPECT_FALSE(log.Contains("ayse"));

    // A sealed value copied under another key does not open there.
    EncryptedPrefs::SetString("pw", "secret");
    // The record itself is intact and the key is right; only the authenticated name differs.
    Prefs::SetString(EncryptedPrefs::StoredName("socialLogintoken"), Prefs::GetString(EncryptedPrefs::StoredName("pw")));
    EXPECT_EQ(EncryptedPrefs::GetString("socialLogintoken", "none"), "none");

    // Seven characters are an odd length, so FromHex rejects the text before looking at a digit.
    Prefs::SetString(EncryptedPrefs::StoredName("zone"), "not hex");
    EXPECT_EQ(EncryptedPrefs::GetInt("zone", 5), 5);
}

TEST_F(EncryptedPrefsTest, KeyFromTheSettingAndWrongKeys) {
    setenv("GAME_PREFS_KEY", std::string(64, 'a').c_str(), 1);
    EncryptedPrefs::ResetForTests();
    EncryptedPrefs::SetInt("selectedChr", 917);
    EXPECT_EQ(EncryptedPrefs::GetInt("selectedChr"), 917);
    // With the setting present, KeyFromFile is not reached and no key file appears.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "prefs.db.key"));
    const std::string stored = EncryptedPrefs::StoredName("selectedChr");

    // Another key finds neither the name nor, under the old name, the value.
    setenv("GAME_PREFS_KEY", std::string(64, 'b').c_str(), 1);
    // The store path has not changed, so without this call the keys of the first setting would
    // stay in use.
    EncryptedPrefs::ResetForTests();
    EXPECT_FALSE(EncryptedPrefs::HasKey("selectedChr"));
    EXPECT_NE(EncryptedPrefs::StoredName("selectedChr"), stored);
    LogCapture log;
    // Puts the old record where the new key looks for it, so the read gets past the lookup and
    // fails on opening.
    Prefs::SetString(EncryptedPrefs::StoredName("selectedChr"), Prefs::GetString(stored));
    EXPECT_EQ(EncryptedPrefs::GetInt("selectedChr", -1), -1);

    // Three ways to be wrong: an odd length, characters that are not hex, and valid hex of 2 bytes
    // instead of 32. Even a read of a missing key throws, because its stored name cannot be
    // computed without the key.
    for (const char* bad : {"abc", "zz", "0123"}) {
        setenv("GAME_PREFS_KEY", bad, 1);
        EncryptedPrefs::ResetForTests();
        EXPECT_THROW(EncryptedPrefs::GetInt("x"), std::runtime_error) << bad;
    }
    // The length of 64 is right here, and only the last character is not a hex digit.
    setenv("GAME_PREFS_KEY", (std::string(63, '0') + "g").c_str(), 1);
    EncryptedPrefs::ResetForTests();
    EXPECT_THROW(EncryptedPrefs::SetInt("x", 1), std::runtime_error);
}

TEST_F(EncryptedPrefsTest, DeleteAllTakesOnlyEncipheredKeysWhilePlainDeleteAllTakesBoth) {
    Prefs::SetInt("loginWithSocial", 1);
    EncryptedPrefs::SetString("dil", "turkish");
    EncryptedPrefs::SetString("zoneText", "2");
    EncryptedPrefs::DeleteKey("zoneText");
    EXPECT_FALSE(EncryptedPrefs::HasKey("zoneText"));
    EXPECT_TRUE(EncryptedPrefs::HasKey("dil"));

    EncryptedPrefs::DeleteAll();
    EXPECT_FALSE(EncryptedPrefs::HasKey("dil"));
    EXPECT_EQ(Prefs::GetInt("loginWithSocial"), 1);

    // Deleting the rows leaves the cached keys alone, so writing works again at once.
    EncryptedPrefs::SetString("dil", "german");
    EncryptedPrefs::Save();
    Prefs::DeleteAll();
    EXPECT_FALSE(EncryptedPrefs::HasKey("dil"));
    EXPECT_FALSE(Prefs::HasKey("loginWithSocial"));
}
