/*
 * Takes the Json helpers from parsing through typed reads to saving and reloading, using small
 * literals whose members each fit or miss a conversion rule. The file test works in a fresh
 * temporary directory and removes it at its end. Some strings are non-ASCII, to show that UTF-8
 * survives reading and writing.
 */
#include "platform/engine/json.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

std::filesystem::path TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "json_test_XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable buffer; afterwards tmpl holds the
    // real directory name.
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

}  // namespace

TEST(Json, TypedFieldsWithDefaults) {
    const auto v = Json::Parse(R"({"name":"Kılıç","level":12,"big":5000000000,"rate":0.0095,
        "cut":2.9,"on":true,"off":"true","neg":-3})");
    EXPECT_EQ(Json::GetString(v, "name"), "Kılıç");
    EXPECT_EQ(Json::GetString(v, "level", "none"), "none");  // not a string
    EXPECT_EQ(Json::GetString(v, "missing", "none"), "none");
    EXPECT_EQ(Json::GetInt(v, "level"), 12);
    EXPECT_EQ(Json::GetInt(v, "neg"), -3);
    EXPECT_EQ(Json::GetInt(v, "cut"), 2);          // truncated toward zero
    EXPECT_EQ(Json::GetInt(v, "big", -1), -1);     // does not fit int32
    EXPECT_EQ(Json::GetInt64(v, "big"), 5000000000LL);
    EXPECT_EQ(Json::GetInt(v, "name", 7), 7);
    EXPECT_EQ(Json::GetFloat(v, "rate"), 0.0095f);
    EXPECT_EQ(Json::GetFloat(v, "level"), 12.0f);
    EXPECT_EQ(Json::GetDouble(v, "missing", 1.5), 1.5);
    EXPECT_TRUE(Json::GetBool(v, "on"));
    // The member is the string "true", which is not converted, so the default false comes back.
    EXPECT_FALSE(Json::GetBool(v, "off"));
    EXPECT_EQ(Json::Find(v, "nothing"), nullptr);
    EXPECT_EQ(Json::GetInt(Json::Parse("[1,2]"), "level", 4), 4);  // not an object
}

TEST(Json, ArraysOfObjects) {
    const auto v = Json::Parse(R"({"rows":[{"id":1},7,{"id":2}],"names":["a",1,"b"],"flat":{}})");
    const auto rows = Json::GetObjects(v, "rows");
    // An ASSERT, because the next line dereferences rows[1] and must not run on a shorter vector.
    ASSERT_EQ(rows.size(), 2u);
    // The 7 is skipped, so index 1 is the array's third element.
    EXPECT_EQ(Json::GetInt(*rows[1], "id"), 2);
    EXPECT_EQ(Json::GetStrings(v, "names"), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(Json::GetObjects(v, "flat").empty());
    EXPECT_TRUE(Json::GetObjects(v, "missing").empty());
    // The pointers refer to a temporary that is gone after this statement, so only the count is
    // used.
    EXPECT_EQ(Json::GetObjects(Json::Parse(R"([{"a":1},{"a":2}])"), "").size(), 2u);
}

TEST(Json, FilesLoadAndSave) {
    const auto dir = TempDir();
    const auto path = dir / "table.json";
    {
        std::ofstream out(path, std::ios::binary);
        out << "\xEF\xBB\xBF{\"key\":\"değer\"}";  // byte-order mark, as text assets often have
    }
    const auto v = Json::LoadFile(path);
    EXPECT_EQ(Json::GetString(v, "key"), "değer");

    // A braced list made up of pairs that start with a string becomes an object; {1, 2} starts
    // with a number and stays an array.
    Json::Value out = {{"b", 1}, {"a", "ş"}, {"list", {1, 2}}};
    Json::SaveFile(dir / "out.json", out);
    EXPECT_EQ(Json::LoadFile(dir / "out.json"), out);
    EXPECT_EQ(Json::Write(Json::Value{{"k", "ı"}}), "{\"k\":\"ı\"}");

    // The unnamed stream is closed at the end of the statement, so the text is written out before
    // LoadFile opens the file.
    std::ofstream(dir / "bad.json") << "{\"a\":";
    try {
        Json::LoadFile(dir / "bad.json");
        FAIL() << "no throw";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("bad.json"), std::string::npos);
    }
    // This one fails at opening, before the parser is reached.
    EXPECT_THROW(Json::LoadFile(dir / "none.json"), std::runtime_error);
    EXPECT_THROW(Json::Parse("{nope}"), std::runtime_error);
    std::filesystem::remove_all(dir);
}
