// Reading a hidraw node's report descriptor from a sysfs tree laid out in a
// temporary directory.

#include "hid/linux/hidraw_sysfs.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "hid/linux/report_descriptor.h"

namespace {

class FakeSysfs : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  std::string Root() const { return dir_.path().toStdString(); }

  void AddDescriptor(const std::string& node, const std::vector<uint8_t>& bytes) {
    const std::filesystem::path device = Root() + "/class/hidraw/" + node + "/device";
    std::filesystem::create_directories(device);
    std::ofstream file(device / "report_descriptor", std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }

  QTemporaryDir dir_;
};

TEST_F(FakeSysfs, ReadsTheNodesDescriptor) {
  const std::vector<uint8_t> bytes = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0xC0};
  AddDescriptor("hidraw3", bytes);
  AddDescriptor("hidraw30", {0x05, 0x01});
  EXPECT_EQ(ReadHidrawReportDescriptor("/dev/hidraw3", Root()), bytes);
}

TEST_F(FakeSysfs, SizeIsCappedAtTheDescriptorLimit) {
  AddDescriptor("hidraw0", std::vector<uint8_t>(kMaxReportDescriptorSize, 0x04));
  AddDescriptor("hidraw1", std::vector<uint8_t>(kMaxReportDescriptorSize + 1, 0x04));
  const auto full = ReadHidrawReportDescriptor("/dev/hidraw0", Root());
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->size(), kMaxReportDescriptorSize);
  EXPECT_FALSE(ReadHidrawReportDescriptor("/dev/hidraw1", Root()).has_value());
}

// Only "hidraw" followed by digits names a node; anything else is refused
// before a file is opened, so a path cannot lead the read elsewhere.
TEST_F(FakeSysfs, RefusesPathsThatNameNoHidrawNode) {
  AddDescriptor("hidraw", {0x05, 0x01});
  AddDescriptor("hidraw2x", {0x05, 0x01});
  std::filesystem::create_directories(Root() + "/class/hidraw/hidraw2");
  AddDescriptor("../../secret", {0x05, 0x01});
  for (const char* devnode :
       {"", "/dev/", "/dev/hidraw", "/dev/hidraw2x", "/dev/hidraw-1",
        "/dev/hidraw2/../../../secret", "/dev/input/event3",
        "/dev/hidraw2" /* node without a descriptor file */, "/dev/hidraw9" /* no such node */}) {
    EXPECT_FALSE(ReadHidrawReportDescriptor(devnode, Root()).has_value()) << devnode;
  }
}

// The class directory's entries are the key of the reused enumeration: a
// device that goes and one that comes under the same name must differ.
TEST_F(FakeSysfs, ListsTheHidrawClassSortedWithInodes) {
  EXPECT_EQ(ListHidrawClass(Root()), std::vector<HidrawClassEntry>{});  // no class directory
  AddDescriptor("hidraw10", {0x05, 0x01});
  AddDescriptor("hidraw2", {0x05, 0x01});
  const auto before = ListHidrawClass(Root());
  ASSERT_TRUE(before.has_value());
  ASSERT_EQ(before->size(), 2u);
  EXPECT_EQ((*before)[0].name, "hidraw10");
  EXPECT_EQ((*before)[1].name, "hidraw2");

  // hidraw2 replaced; the old entry lives on elsewhere, so its inode cannot be reused.
  std::filesystem::rename(Root() + "/class/hidraw/hidraw2", Root() + "/gone");
  AddDescriptor("hidraw2", {0x05, 0x01});
  const auto after = ListHidrawClass(Root());
  ASSERT_TRUE(after.has_value());
  ASSERT_EQ(after->size(), 2u);
  EXPECT_EQ((*after)[1].name, "hidraw2");
  EXPECT_NE((*after)[1].inode, (*before)[1].inode);
  EXPECT_EQ((*after)[0], (*before)[0]);
}

}  // namespace
