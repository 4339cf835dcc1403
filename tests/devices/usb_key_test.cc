// The USB-key functions against the demo vendor libraries.
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "assistant/usb_key.h"
#include "devices_fixture.h"

namespace {

// Runs the USB-key functions against demo vendor libraries installed in a Resources folder, where
// a state file sets what the libraries answer and takes up what they change. KeyOrderTest checks
// which library GetKey settles on, KeyInfoTest what GetKeyInfo answers to each query number, and
// the remaining tests cover PIN and name changes and absent libraries or functions. The loaded
// library, m_hDL, is global and shared by these calls, so the tests bring it to a known state with
// GetKey or getusertype before they query.
constexpr const char* kHDZB = "libHDZBUkeyAPI.so";
constexpr const char* kFT3000 = "libKavro_FT_InterPass3000.so";
constexpr const char* kWD = "libWDKavro.so";
constexpr const char* kFT = "libFT_Lisket.so";

class UsbKeyTest : public DevicesFixture {
 protected:
  void SetUp() override {
    DevicesFixture::SetUp();
    struct stat st;
    if (::stat("/usr/local/lib/libFT_Lisket.so", &st) == 0)
      GTEST_SKIP() << "/usr/local/lib/libFT_Lisket.so exists and would be used instead";
  }
  // No library loaded: GetKey over a Resources folder without key libraries.
  void ForgetLibrary() { ASSERT_EQ(GetKey(), kKeyTypeNone); }
};

// One installation and the choice GetKey must make in it. state holds "name = value" lines; a
// prefix such as "wd." sets the value for one library and wins over the plain name, whichever
// comes first. It must end with a line feed, because the test appends more lines to it.
struct OrderCase {
  const char* name;
  std::vector<std::string> present;  // library files in the Resources folder
  bool garbage_hdzb;                 // libHDZBUkeyAPI.so is not a loadable library
  bool partial_hdzb;                 // libHDZBUkeyAPI.so lacks GetKeyType
  const char* state;
  int expected;
  const char* drivers_of_winner;  // answer of query 8 from the library kept in m_hDL
};

// GoogleTest finds this by argument type and prints the case's name in place of the struct's raw
// bytes.
void PrintTo(const OrderCase& c, std::ostream* os) {
  *os << c.name;
}

class KeyOrderTest : public UsbKeyTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(KeyOrderTest, FirstAcceptingLibraryWinsInTheFixedOrder) {
  const OrderCase& c = GetParam();
  for (const std::string& file : c.present)
    InstallLibrary(file);
  if (c.garbage_hdzb)
    WriteFile(resources() + "/" + kHDZB, "not a shared library");
  if (c.partial_hdzb)
    InstallLibraryAs(PartialLibrary(), kHDZB);
  // Each library gets its own name as its drivers text, so query 8 shows which one was kept. "FT"
  // is the plain value and would show up if the FT library answered.
  WriteState(std::string(c.state) +
             "drivers = FT\nhdzb.drivers = HDZB\nft3000.drivers = FT3000\nwd.drivers = WD\n");

  EXPECT_EQ(GetKey(), c.expected);
  if (c.expected == kKeyTypeNone) {
    EXPECT_EQ(m_hDL, nullptr);
    EXPECT_EQ(GetFunc("DriversInstalled"), nullptr);
  } else {
    // Later queries use the accepted library; the FT library is not loaded.
    EXPECT_EQ(GetKeyInfo(8), std::optional<std::string>(c.drivers_of_winner));
  }
}

// The expected number is GetKey's own, not the library's answer: HDZB answering 1 gives 2, and WD
// gives 1 whether it answers 0 or 1. An answer that a library is not accepted for passes the turn
// on: in HDZBAnswersTwo, HDZB's 2 is refused, FT3000 answers 0 and is taken, and GetKey gives 0. A
// file that does not load, or that lacks GetKeyType, is passed over in the same way.
INSTANTIATE_TEST_SUITE_P(
    Libraries,
    KeyOrderTest,
    ::testing::Values(
        OrderCase{"NoneInstalled", {}, false, false, "keytype = 0\n", -1, ""},
        OrderCase{"OnlyWD", {kWD}, false, false, "keytype = 0\n", 1, "WD"},
        OrderCase{"HDZBFirst", {kHDZB, kFT3000, kWD}, false, false, "keytype = 1\n", 2, "HDZB"},
        OrderCase{"HDZBAnswersTwo",
                  {kHDZB, kFT3000, kWD},
                  false,
                  false,
                  "hdzb.keytype = 2\nkeytype = 0\n",
                  0,
                  "FT3000"},
        OrderCase{"NegativeAnswersPassedOver",
                  {kHDZB, kFT3000, kWD},
                  false,
                  false,
                  "keytype = -1\nwd.keytype = 1\n",
                  1,
                  "WD"},
        OrderCase{"NoneAccepts", {kHDZB, kFT3000, kWD, kFT}, false, false, "keytype = 7\n", -1, ""},
        OrderCase{"UnloadableHDZB", {kFT3000}, true, false, "keytype = 0\n", 0, "FT3000"},
        OrderCase{"HDZBWithoutGetKeyType", {kWD}, false, true, "keytype = 0\n", 1, "WD"}),
    [](const auto& info) { return std::string(info.param.name); });

// which is the query number given to GetKeyInfo. An answer of nullopt means none at all, which is
// not the same as an empty text: CertDataEmpty expects "".
struct InfoCase {
  const char* name;
  const char* state;
  int which;
  std::optional<std::string> answer;
};

void PrintTo(const InfoCase& c, std::ostream* os) {
  *os << c.name;
}

class KeyInfoTest : public UsbKeyTest, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(KeyInfoTest, AnswersTheQueryOfTheFTLibrary) {
  const InfoCase& c = GetParam();
  InstallLibrary(kFT);
  WriteState(c.state);
  // GetKey ends without a library although the FT library is installed, so GetKeyInfo has to load
  // that one by itself.
  ForgetLibrary();
  EXPECT_EQ(GetKeyInfo(c.which), c.answer);
}

// A present key with a serial, so the cases that use it get no answer because of their query
// number and not for want of a key.
constexpr const char* kToken = "inserted = 1\nserial = SN0042\n";

// Queries 1, 2 and 4 go through the serial: without one they give no answer, even where the lock
// or certificate value is set. Empty values differ by query: certificate data that is missing
// gives "", while an empty drivers text gives no answer.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    KeyInfoTest,
    ::testing::Values(
        InfoCase{"Inserted", "inserted = 1\n", 0, "已插入KEY"},
        InfoCase{"NotInserted", "inserted = 0\n", 0, std::nullopt},
        InfoCase{"Unlocked", "inserted = 1\nserial = SN0042\nlocked = 0\n", 1, "未锁定"},
        InfoCase{"Locked", "inserted = 1\nserial = SN0042\nlocked = 1\n", 1, "已锁定"},
        InfoCase{"LockWithoutSerial", "inserted = 1\nlocked = 1\n", 1, std::nullopt},
        InfoCase{"CertValid", "inserted = 1\nserial = SN0042\ncert_valid = 1\n", 2, "有效"},
        InfoCase{"CertInvalid", "inserted = 1\nserial = SN0042\ncert_valid = 0\n", 2, "无效"},
        InfoCase{"CertWithoutSerial", "inserted = 0\nserial = SN0042\n", 2, std::nullopt},
        InfoCase{"EnvComplete", "env_complete = 1\n", 3, "完整"},
        InfoCase{"EnvIncomplete", "env_complete = 0\n", 3, "不完整"},
        InfoCase{"CertData", "inserted = 1\nserial = SN0042\ncert_data = CN=张三,O=\"Bank\"\\x\n",
                 4, "CN=张三,O=\"Bank\"\\x"},
        InfoCase{"CertDataEmpty", "inserted = 1\nserial = SN0042\n", 4, ""},
        InfoCase{"CertDataWithoutSerial", "inserted = 1\ncert_data = x\n", 4, std::nullopt},
        // GetKeySN's first output is the vendor's own: a value wider than 4 bytes must not
        // reach the serial that the next call gets (CheckKeyLock, CheckKeyCert and
        // CheckKeyCertData answer only for the token's own serial).
        InfoCase{"LockAfterEightByteValue",
                 "inserted = 1\nserial = SN-0042\nlocked = 1\nsn_value_size = 8\n", 1, "已锁定"},
        InfoCase{"CertAfterEightByteValue",
                 "inserted = 1\nserial = SN-0042\ncert_valid = 1\nsn_value_size = 8\n", 2, "有效"},
        InfoCase{"CertAfterSixteenByteValue",
                 "inserted = 1\nserial = SN-0042\ncert_valid = 1\nsn_value_size = 16\n", 2, "有效"},
        InfoCase{"CertDataAfterLargestValue",
                 "inserted = 1\nserial = SN-0042\ncert_data = CN=Z\nsn_value_size = 256\n", 4,
                 "CN=Z"},
        InfoCase{"Drivers", "drivers = FT driver 2.1\n", 8, "FT driver 2.1"},
        InfoCase{"NoDrivers", "drivers =\n", 8, std::nullopt},
        InfoCase{"Five", kToken, 5, std::nullopt},
        InfoCase{"Six", kToken, 6, std::nullopt},
        InfoCase{"Seven", kToken, 7, std::nullopt},
        InfoCase{"Nine", kToken, 9, std::nullopt},
        InfoCase{"Negative", kToken, -1, std::nullopt},
        InfoCase{"Twelve", kToken, 12, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UsbKeyTest, TestOperationsUseTheDeploymentsValuesAndAnswerNothing) {
  // Values made up on each run can reach the state file only by way of velmora.conf, so constants
  // in the code could not pass.
  const std::string name = "T" + RandomText(6);
  const std::string password = RandomText(8);
  const std::string old_pin = RandomText(8);
  const std::string new_pin = RandomText(8);
  WriteFile(dir() + "/velmora.conf",
            "test_token_name = " + name + "\ntest_token_password = " + password +
                "\ntest_old_pin = " + old_pin + "\ntest_new_pin = " + new_pin + "\n");
  InstallLibrary(kFT);
  // The key starts with the configured old PIN and password, which the operations have to present
  // to be accepted.
  WriteState("inserted = 1\npin = " + old_pin + "\ntoken_password = " + password + "\n");
  ForgetLibrary();

  // Both queries answer nothing even when they work, so their effect is read from the state file.
  EXPECT_EQ(GetKeyInfo(10), std::nullopt);
  EXPECT_EQ(GetKeyInfo(11), std::nullopt);
  const std::string state = ReadState();
  EXPECT_NE(state.find("token_name = " + name + "\n"), std::string::npos) << state;
  EXPECT_NE(state.find("pin = " + new_pin + "\n"), std::string::npos) << state;
}

TEST_F(UsbKeyTest, ChangePinAndTokenNameGoToTheLoadedLibrary) {
  const std::string pin = RandomText(8);
  const std::string next = RandomText(8);
  InstallLibrary(kFT3000);
  WriteState("keytype = 0\ninserted = 1\npin = " + pin + "\n");
  ASSERT_EQ(GetKey(), kKeyTypeFT);

  // The current PIN comes first, the new one second. An answer of false is the library's refusal;
  // having no library or no such function would give nullopt.
  EXPECT_EQ(ChangePIN(next, pin), std::optional<bool>(false));  // wrong current PIN
  EXPECT_EQ(ChangePIN(pin, next), std::optional<bool>(true));
  EXPECT_NE(ReadState().find("pin = " + next + "\n"), std::string::npos);
  EXPECT_EQ(ChangePIN(pin, next), std::optional<bool>(false));  // the old one no longer works

  // The page's rename passes an empty token password.
  EXPECT_EQ(SetTokenName("新的 key"), std::optional<bool>(true));
  EXPECT_NE(ReadState().find("token_name = 新的 key\n"), std::string::npos);
  // The key now has a password, so the same kind of rename with its empty password is refused.
  WriteState("keytype = 0\ninserted = 1\ntoken_password = " + RandomText(8) + "\n");
  EXPECT_EQ(SetTokenName("other"), std::optional<bool>(false));
}

// Unlike GetKeyInfo, these calls do not load the FT library on demand: with m_hDL empty they give
// nullopt, even with the file in place.
TEST_F(UsbKeyTest, WithoutALoadedLibraryNothingAnswers) {
  InstallLibrary(kFT);  // present, but these commands never load a library
  ForgetLibrary();
  EXPECT_EQ(ChangePIN("a", "b"), std::nullopt);
  EXPECT_EQ(SetTokenName("a"), std::nullopt);
  EXPECT_EQ(GetFunc("ChangePIN"), nullptr);
}

// GetKeyInfo finds no FT library to load, so there is no answer despite the inserted key, and
// m_hDL stays null.
TEST_F(UsbKeyTest, MissingFTLibraryGivesNoAnswer) {
  WriteState("inserted = 1\n");
  ForgetLibrary();
  EXPECT_EQ(GetKeyInfo(0), std::nullopt);
  EXPECT_EQ(m_hDL, nullptr);
}

TEST_F(UsbKeyTest, MissingFunctionsGiveNoAnswer) {
  // This FT library exports CheckKeyInsert, GetKeySN and CheckKeyLock only.
  InstallLibraryAs(PartialLibrary(), kFT);
  // The state has a value for each of the queries 0 to 4 and 8, so where one of them gives no
  // answer, the missing function is the reason.
  WriteState(
      "inserted = 1\nserial = SN1\nlocked = 0\ncert_valid = 1\nenv_complete = 1\n"
      "drivers = d\ncert_data = c\n");
  ForgetLibrary();
  EXPECT_EQ(GetKeyInfo(0), std::optional<std::string>("已插入KEY"));
  EXPECT_EQ(GetKeyInfo(1), std::optional<std::string>("未锁定"));
  for (int which : {2, 3, 4, 8, 10, 11})
    EXPECT_EQ(GetKeyInfo(which), std::nullopt) << which;
  EXPECT_EQ(ChangePIN("a", "b"), std::nullopt);
  EXPECT_EQ(SetTokenName("a"), std::nullopt);
}

// getusertype passes on the library's answer as it is, such as 5, with no check like the one
// GetKey makes. A type whose library is not installed, or an unknown type such as 7, gives 0 and
// leaves m_hDL null, so the library loaded before is no longer in use. The 0 alone therefore does
// not tell a missing library from one that answers 0.
TEST_F(UsbKeyTest, GetusertypeLoadsTheLibraryOfOneType) {
  InstallLibrary(kWD);
  InstallLibrary(kHDZB);
  WriteState("wd.keytype = 1\nhdzb.keytype = 5\ndrivers = x\n");
  EXPECT_EQ(getusertype(kKeyTypeWD), 1);
  // Shows that the library stays loaded after the call, ready for later lookups.
  EXPECT_NE(GetFunc("DriversInstalled"), nullptr);
  EXPECT_EQ(getusertype(kKeyTypeHDZB), 5);
  EXPECT_EQ(getusertype(kKeyTypeFT), 0);  // not installed
  EXPECT_EQ(m_hDL, nullptr);
  EXPECT_EQ(getusertype(7), 0);
  EXPECT_EQ(m_hDL, nullptr);
}

}  // namespace
