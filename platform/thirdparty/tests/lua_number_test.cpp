#include <gtest/gtest.h>

// Lua is built as C++ (its errors are C++ exceptions): its headers have C++ linkage.
#include "lauxlib.h"
#include "lua.h"

#include <climits>
#include <string>

namespace {

class Lua : public testing::Test {
 protected:
  void SetUp() override { L = luaL_newstate(); }
  void TearDown() override { lua_close(L); }

  // Runs "return <expr>" and gives the number; fails the test on a script error.
  int Eval(const std::string& expr) {
    std::string chunk = "return " + expr;
    EXPECT_EQ(luaL_loadbuffer(L, chunk.data(), chunk.size(), ""), 0) << lua_tostring(L, -1);
    EXPECT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
    int v = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    return v;
  }
  std::string EvalString(const std::string& expr) {
    std::string chunk = "return " + expr;
    EXPECT_EQ(luaL_loadbuffer(L, chunk.data(), chunk.size(), ""), 0);
    EXPECT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
    std::string s = lua_tostring(L, -1);
    lua_pop(L, 1);
    return s;
  }
  // Runs a chunk expected to fail at run time; gives the error text.
  std::string RunError(const std::string& chunk) {
    EXPECT_EQ(luaL_loadbuffer(L, chunk.data(), chunk.size(), ""), 0);
    EXPECT_NE(lua_pcall(L, 0, 1, 0), 0);
    std::string s = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    return s;
  }

  lua_State* L = nullptr;
};

TEST_F(Lua, IntegerArithmetic) {
  struct {
    const char* expr;
    int value;
  } cases[] = {
      {"7/2", 3},           {"-7/2", -3},        {"-7%2", -1},         {"-7%3", -1},       {"7%-3", 1},
      {"0x7fffffff+1", INT_MIN}, {"0xFFFFFFFF", -1}, {"0x10", 16},     {"2^10", 1024},     {"2^-1", 0},
      {"(-1)^-3", -1},      {"10*10", 100},      {"-(-2147483647-1)", INT_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(Eval(c.expr), c.value) << c.expr;
}

TEST_F(Lua, ZeroDivisorsAreScriptErrors) {
  // Constants, variables and strings coerced to numbers all take the checked path.
  EXPECT_NE(RunError("return 1/0").find("divide by zero"), std::string::npos);
  EXPECT_NE(RunError("local a, b = 5, 0 return a % b").find("divide by zero"), std::string::npos);
  EXPECT_NE(RunError("local a = '9' return a / 0").find("divide by zero"), std::string::npos);
  // INT_MIN / -1 and INT_MIN % -1 wrap instead of trapping.
  EXPECT_EQ(Eval("(-2147483647-1)/-1"), INT_MIN);
  lua_pushinteger(L, INT_MIN);
  lua_setfield(L, LUA_GLOBALSINDEX, "m");
  EXPECT_EQ(Eval("m/-1"), INT_MIN);
  EXPECT_EQ(Eval("m%-1"), 0);
  // The state stays usable.
  EXPECT_EQ(Eval("1+1"), 2);
}

TEST_F(Lua, NumbersPrintAsDecimalIntegers) {
  EXPECT_EQ(EvalString("'a' .. 12"), "a12");
  EXPECT_EQ(EvalString("'' .. 0x7fffffff"), "2147483647");
  EXPECT_EQ(EvalString("'' .. -5"), "-5");
  EXPECT_EQ(Eval("'12' + 1"), 13);
  EXPECT_EQ(Eval("' 0x20 ' + 0"), 32);
}

TEST_F(Lua, FractionalNumeralsAreRefused) {
  std::string chunk = "return 1.5";
  EXPECT_NE(luaL_loadbuffer(L, chunk.data(), chunk.size(), ""), 0);
}

}  // namespace
