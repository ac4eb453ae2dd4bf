// The hidraw testbed: sysfs tree, /dev nodes, uevents and ioctl handlers of
// emulated USB HID devices, laid out as the kernel lays them out.
#include "tests/support/hidraw_testbed.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <umockdev.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>

namespace {

// HIDIOCGINPUT(len) carries the length in its size field, so it is matched
// by type and number.
constexpr unsigned kHidiocgInputNr = 0x0A;

// The switch's report descriptor, with output report 1 and input report 5
// long enough for buffers of outputLength and inputLength bytes (ID included):
//   Usage Page (vendor 0xFF00), Usage (1), Collection (Application),
//     Logical Minimum (0), Logical Maximum (255), Report Size (8),
//     Report ID (1) step pattern: Report Count (outputLength - 1), Usage (2), Output
//     Report ID (2) switching:    Report Count (1), Usage (3), Output
//     Report ID (3) switch rate:  Report Count (2), Usage (4), Output
//     Report ID (5) duty cycle:   Report Count (inputLength - 1), Usage (5), Input
//   End Collection
std::vector<uint8_t> SwitchDescriptor(uint16_t outputLength, uint16_t inputLength) {
  std::vector<uint8_t> d = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01,
                            0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08};
  const auto report = [&d](uint8_t id, unsigned count, uint8_t usage, uint8_t main) {
    d.insert(d.end(), {0x85, id});
    if (count <= 0xFF) {
      d.insert(d.end(), {0x95, static_cast<uint8_t>(count)});
    } else {
      d.insert(d.end(),
               {0x96, static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>(count >> 8)});
    }
    d.insert(d.end(), {0x09, usage, main, 0x02});
  };
  constexpr uint8_t kOutput = 0x91;
  constexpr uint8_t kInput = 0x81;
  report(0x01, outputLength > 0 ? outputLength - 1u : 0u, 0x02, kOutput);
  report(0x02, 1, 0x03, kOutput);
  report(0x03, 2, 0x04, kOutput);
  report(0x05, inputLength > 0 ? inputLength - 1u : 0u, 0x05, kInput);
  d.push_back(0xC0);
  return d;
}

// Bytes of the switch's descriptor up to its first Collection item: a nested
// collection goes in after them.
constexpr size_t kSwitchCollectionEnd = 7;

constexpr uint8_t kKeyboardDescriptor[] = {
    0x05, 0x01,  // Usage Page (Generic Desktop)
    0x09, 0x06,  // Usage (Keyboard)
    0xA1, 0x01,  // Collection (Application)
    0x05, 0x07,  //   Usage Page (Keyboard)
    0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81,
    0x02,                                //   Input:
                                         //   modifier
                                         //   bits
    0x95, 0x01, 0x75, 0x08, 0x81, 0x01,  //   Input: reserved byte
    0x95, 0x05, 0x75, 0x01, 0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02,  //   Output: LEDs
    0x95, 0x01, 0x75, 0x03, 0x91, 0x01,                                      //   Output: padding
    0x95, 0x06, 0x75, 0x08, 0x15, 0x00, 0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81,
    0x00,  //   Input: key codes
    0xC0,  // End Collection
};

std::string Format(const char* format, unsigned a, unsigned b = 0, unsigned c = 0) {
  char text[128];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

}  // namespace

std::vector<uint8_t> HidrawTestbedDescriptor(HidrawTestbed::Descriptor descriptor,
                                             uint16_t outputLength, uint16_t inputLength) {
  const std::vector<uint8_t> sw = SwitchDescriptor(outputLength, inputLength);
  switch (descriptor) {
    case HidrawTestbed::Descriptor::Switch: return sw;
    case HidrawTestbed::Descriptor::NestedCollection: {
      std::vector<uint8_t> nested(sw.begin(), sw.begin() + kSwitchCollectionEnd);
      const uint8_t open[] = {0x09, 0x10, 0xA1, 0x02};  // Usage (0x10), Collection (Logical)
      nested.insert(nested.end(), std::begin(open), std::end(open));
      nested.insert(nested.end(), sw.begin() + kSwitchCollectionEnd, sw.end() - 1);
      nested.push_back(0xC0);  // End of the logical collection
      nested.push_back(0xC0);  // End of the application collection
      return nested;
    }
    case HidrawTestbed::Descriptor::Malformed: return {sw.begin(), sw.end() - 1};
    case HidrawTestbed::Descriptor::Unreadable: return {};
    case HidrawTestbed::Descriptor::Keyboard:
      return {std::begin(kKeyboardDescriptor), std::end(kKeyboardDescriptor)};
  }
  return {};
}

HidrawTestbed::Device HidrawTestbed::Keyboard() {
  Device keyboard;
  keyboard.vid = 0x046D;
  keyboard.pid = 0xC31C;
  keyboard.manufacturer = "Logitech";
  keyboard.product = "USB Keyboard";
  keyboard.descriptor = Descriptor::Keyboard;
  return keyboard;
}

bool HidrawTestbed::UnderPreload() {
  const char* preload = std::getenv("LD_PRELOAD");
  return preload != nullptr && std::strstr(preload, "umockdev-preload") != nullptr;
}

// One emulated device. The sysfs paths exist while it is plugged; its node
// number, pseudo-terminal and ioctl handler live as long as the testbed, so
// a replug comes back at the same /dev/hidrawN with the same device number.
struct EmulatedHidraw {
  HidrawTestbed::Impl* owner = nullptr;
  HidrawTestbed::Device setup;
  unsigned number = 0;   // N of /dev/hidrawN
  unsigned port = 0;     // its USB port, 1-<port>
  std::string node;      // "/dev/hidrawN"
  std::string nodeFile;  // the node inside the testbed's dev/
  std::vector<uint8_t> descriptor;
  int ptyMaster = -1;  // the node is a link to this pty's slave, which
  int ptySlave = -1;   // gives it a real device number for fstat
  std::string ptyName;
  unsigned major = 0;
  unsigned minor = 0;
  UMockdevIoctlBase* handler = nullptr;
  std::string usb, interface, hid, raw;  // sysfs paths while plugged

  // Guarded by Impl::mutex: touched by the testbed's handler thread.
  bool plugged = false;
  unsigned generation = 0;  // counts plug-ins; a handle lives in the one it was opened in
  std::map<const void*, unsigned> clients;  // open handles and their generation
  int refusal = 0;                          // the errno every transfer fails with; 0: none
  std::optional<uint8_t> dutyCycleReply;
  EmulatedSwitchState state;

  bool IsSwitch() const { return setup.descriptor != HidrawTestbed::Descriptor::Keyboard; }
};

struct HidrawTestbed::Impl {
  UMockdevTestbed* testbed = nullptr;
  std::string root;
  mutable std::mutex mutex;
  std::vector<std::unique_ptr<EmulatedHidraw>> devices;  // in the order first plugged
  std::vector<Transfer> transfers;  // of every device, in order; guarded by mutex
  unsigned nextSerial = 1;

  EmulatedHidraw* Find(const std::string& node) const {
    for (const auto& device : devices) {
      if (device->node == node) return device.get();
    }
    return nullptr;
  }
  EmulatedHidraw& Get(const std::string& node) const {
    EmulatedHidraw* device = Find(node);
    if (device == nullptr) throw std::invalid_argument("no emulated device at " + node);
    return *device;
  }

  void AddToSysfs(EmulatedHidraw& d);
  void RemoveFromSysfs(EmulatedHidraw& d);
};

namespace {

std::atomic<bool> g_testbedLives{false};

// Node numbers are never used twice in a process, not even by testbeds one
// after another: a kernel never shows a program another device under the
// name and sysfs entry it saw before, and a program may rely on that.
std::atomic<unsigned> g_nextNumber{0};

// Whether a request on this handle reaches the device: it must be plugged,
// and the handle opened since it was last plugged in.
bool Reaches(EmulatedHidraw& d, UMockdevIoctlClient* client) {
  if (!d.plugged) return false;
  const auto it = d.clients.find(client);
  return it == d.clients.end() || it->second == d.generation;
}

// Resolves `length` bytes at the ioctl's argument; null (and the call
// answered EFAULT) when the caller's pointer is bad.
UMockdevIoctlData* Argument(UMockdevIoctlClient* client, gsize length) {
  GError* error = nullptr;
  UMockdevIoctlData* data =
      umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, length, &error);
  if (data == nullptr) {
    if (error != nullptr) g_error_free(error);
    umockdev_ioctl_client_complete(client, -1, EFAULT);
  }
  return data;
}

void OnClientConnected(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer user) {
  auto& d = *static_cast<EmulatedHidraw*>(user);
  std::lock_guard lock(d.owner->mutex);
  d.clients[client] = d.plugged ? d.generation : 0;
}

void OnClientVanished(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer user) {
  auto& d = *static_cast<EmulatedHidraw*>(user);
  std::lock_guard lock(d.owner->mutex);
  d.clients.erase(client);
}

gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer user) {
  auto& d = *static_cast<EmulatedHidraw*>(user);
  std::lock_guard lock(d.owner->mutex);
  const gulong request = umockdev_ioctl_client_get_request(client);
  if (!Reaches(d, client)) {
    umockdev_ioctl_client_complete(client, -1, ENODEV);
    return TRUE;
  }

  if (request == HIDIOCGRDESCSIZE) {
    // Always answered: hidapi 0.13 cannot cope with a refusal here.
    UMockdevIoctlData* data = Argument(client, sizeof(int));
    if (data == nullptr) return TRUE;
    const int size = static_cast<int>(d.descriptor.size());
    std::memcpy(data->data, &size, sizeof size);
    umockdev_ioctl_client_complete(client, 0, 0);
    g_object_unref(data);
    return TRUE;
  }
  if (request == HIDIOCGRDESC) {
    UMockdevIoctlData* data = Argument(client, sizeof(hidraw_report_descriptor));
    if (data == nullptr) return TRUE;
    if (d.descriptor.empty()) {
      umockdev_ioctl_client_complete(client, -1, EIO);
    } else {
      auto* out = reinterpret_cast<hidraw_report_descriptor*>(data->data);
      const size_t n = std::min<size_t>({d.descriptor.size(), out->size, HID_MAX_DESCRIPTOR_SIZE});
      std::memcpy(out->value, d.descriptor.data(), n);
      umockdev_ioctl_client_complete(client, 0, 0);
    }
    g_object_unref(data);
    return TRUE;
  }
  if (request == HIDIOCGRAWINFO) {
    UMockdevIoctlData* data = Argument(client, sizeof(hidraw_devinfo));
    if (data == nullptr) return TRUE;
    hidraw_devinfo info{};
    info.bustype = 3;  // BUS_USB
    info.vendor = static_cast<__s16>(d.setup.vid);
    info.product = static_cast<__s16>(d.setup.pid);
    std::memcpy(data->data, &info, sizeof info);
    umockdev_ioctl_client_complete(client, 0, 0);
    g_object_unref(data);
    return TRUE;
  }
  if (_IOC_TYPE(request) == 'H' && _IOC_NR(request) == kHidiocgInputNr) {
    const gsize length = _IOC_SIZE(request);
    if (length == 0) {
      umockdev_ioctl_client_complete(client, -1, EINVAL);
      return TRUE;
    }
    UMockdevIoctlData* data = Argument(client, length);
    if (data == nullptr) return TRUE;
    HidrawTestbed::Transfer transfer;
    transfer.kind = HidrawTestbed::Transfer::Kind::Input;
    std::optional<std::vector<uint8_t>> reply;
    if (d.refusal == 0 && d.IsSwitch()) {
      const auto wanted = static_cast<uint32_t>(std::min<gsize>(length, d.setup.inputLength));
      reply = FirmwareInputReport(d.state, d.dutyCycleReply, data->data[0], wanted);
    }
    if (reply) {
      std::memcpy(data->data, reply->data(), reply->size());
      transfer.bytes = *reply;
      umockdev_ioctl_client_complete(client, static_cast<glong>(reply->size()), 0);
    } else {
      transfer.error = d.refusal != 0 ? d.refusal : EIO;
      umockdev_ioctl_client_complete(client, -1, transfer.error);
    }
    transfer.node = d.node;
    d.owner->transfers.push_back(std::move(transfer));
    g_object_unref(data);
    return TRUE;
  }
  umockdev_ioctl_client_complete(client, -1, ENOTTY);
  return TRUE;
}

gboolean OnWrite(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer user) {
  auto& d = *static_cast<EmulatedHidraw*>(user);
  std::lock_guard lock(d.owner->mutex);
  if (!Reaches(d, client)) {
    umockdev_ioctl_client_complete(client, -1, ENODEV);
    return TRUE;
  }
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  HidrawTestbed::Transfer transfer;
  transfer.kind = HidrawTestbed::Transfer::Kind::Output;
  transfer.bytes.assign(arg->data, arg->data + arg->data_len);
  const auto length = static_cast<uint32_t>(arg->data_len);
  bool accepted = d.refusal == 0;
  if (accepted && d.IsSwitch()) accepted = FirmwareAcceptOutput(d.state, arg->data, length);
  if (accepted) {
    umockdev_ioctl_client_complete(client, static_cast<glong>(length), 0);
  } else {
    transfer.error = d.refusal != 0 ? d.refusal : EIO;
    umockdev_ioctl_client_complete(client, -1, transfer.error);
  }
  transfer.node = d.node;
  d.owner->transfers.push_back(std::move(transfer));
  return TRUE;
}

}  // namespace

void HidrawTestbed::Impl::AddToSysfs(EmulatedHidraw& d) {
  const unsigned port = d.port;
  const std::string vid = Format("%04x", d.setup.vid);
  const std::string pid = Format("%04x", d.setup.pid);
  const std::string usbName = Format("pci0000:00/0000:00:14.0/usb1/1-%u", port);
  const std::string busDev = Format("%03u", port + 1);
  gchar* usb = umockdev_testbed_add_device(
      testbed, "usb", usbName.c_str(), nullptr,
      // attributes
      "idVendor", vid.c_str(), "idProduct", pid.c_str(), "bcdDevice", "0100", "manufacturer",
      d.setup.manufacturer.c_str(), "product", d.setup.product.c_str(), "serial",
      d.setup.serial.c_str(), "busnum", "1", "devnum", Format("%u", port + 1).c_str(), "speed",
      "12", nullptr,
      // properties
      "DEVTYPE", "usb_device", "PRODUCT", (vid + "/" + pid + "/100").c_str(), "BUSNUM", "001",
      "DEVNUM", busDev.c_str(), nullptr);
  const std::string interfaceName = Format("1-%u:1.0", port);
  gchar* interface = umockdev_testbed_add_device(
      testbed, "usb", interfaceName.c_str(), usb, "bInterfaceNumber", "00", "bInterfaceClass", "03",
      "bInterfaceSubClass", "00", "bInterfaceProtocol", "00", nullptr, "DEVTYPE", "usb_interface",
      "INTERFACE", "3/0/0", nullptr);
  const std::string hidName =
      Format("0003:%04X:%04X.", d.setup.vid, d.setup.pid) + Format("%04X", d.number + 1);
  const std::string hidId = Format("0003:%08X:%08X", d.setup.vid, d.setup.pid);
  const std::string hidNameProperty = d.setup.manufacturer + " " + d.setup.product;
  const std::string phys = Format("usb-0000:00:14.0-%u/input0", port);
  const std::string modalias = Format("hid:b0003g0001v%08Xp%08X", d.setup.vid, d.setup.pid);
  gchar* hid = umockdev_testbed_add_device(
      testbed, "hid", hidName.c_str(), interface, nullptr, "DRIVER", "hid-generic", "HID_ID",
      hidId.c_str(), "HID_NAME", hidNameProperty.c_str(), "HID_PHYS", phys.c_str(), "HID_UNIQ",
      d.setup.serial.c_str(), "MODALIAS", modalias.c_str(), nullptr);
  if (!d.descriptor.empty() && d.setup.descriptor != Descriptor::Unreadable) {
    umockdev_testbed_set_attribute_binary(testbed, hid, "report_descriptor", d.descriptor.data(),
                                          static_cast<gint>(d.descriptor.size()));
  }

  // The node, before the hidraw device announces it.
  std::filesystem::create_directories(root + "/dev");
  std::filesystem::remove(d.nodeFile);
  std::filesystem::create_symlink(d.ptyName, d.nodeFile);

  const std::string rawName = "hidraw/hidraw" + std::to_string(d.number);
  const std::string majmin = std::to_string(d.major) + ":" + std::to_string(d.minor);
  const std::string major = std::to_string(d.major);
  const std::string minor = std::to_string(d.minor);
  {
    std::lock_guard lock(mutex);
    d.plugged = true;
    ++d.generation;
    d.state = EmulatedSwitchState{};  // the firmware starts afresh at power-up
  }
  gchar* raw = umockdev_testbed_add_device(testbed, "hidraw", rawName.c_str(), hid, "dev",
                                           majmin.c_str(), nullptr, "DEVNAME", d.node.c_str(),
                                           "MAJOR", major.c_str(), "MINOR", minor.c_str(), nullptr);
  // The kernel links the class device to its HID device and then announces
  // it; umockdev announces it at once, so the announcement is repeated once
  // the link is there.
  umockdev_testbed_set_attribute_link(testbed, raw, "device", ("../../../" + hidName).c_str());
  // The kernel puts the class entry in place after the device's links, too:
  // a program that tells devices apart by that directory (as the library's
  // enumeration cache does) must see an entry made once the link is there,
  // not the one it may have read before. The new entry is made aside under a
  // name readers skip and moved over the old one, so it is never missing and
  // never shares the old one's inode.
  const std::string classEntry = root + "/sys/class/hidraw/hidraw" + std::to_string(d.number);
  std::error_code error;
  const std::filesystem::path target = std::filesystem::read_symlink(classEntry, error);
  if (!error) {
    const std::string aside = root + "/sys/class/hidraw/.hidraw" + std::to_string(d.number);
    std::filesystem::remove(aside, error);
    std::filesystem::create_symlink(target, aside);
    std::filesystem::rename(aside, classEntry);
  }
  umockdev_testbed_uevent(testbed, raw, "add");

  d.usb = usb;
  d.interface = interface;
  d.hid = hid;
  d.raw = raw;
  g_free(usb);
  g_free(interface);
  g_free(hid);
  g_free(raw);
}

void HidrawTestbed::Impl::RemoveFromSysfs(EmulatedHidraw& d) {
  {
    std::lock_guard lock(mutex);
    d.plugged = false;
  }
  // The kernel takes the class entry away before it announces the removal,
  // so a program that enumerates on the event never meets the device half
  // gone (hidapi reads its node name from files being deleted). The remove
  // uevent itself needs the device still in sysfs. Each device goes before
  // its parent, so that none leaves a /sys/dev/char or /sys/bus link behind
  // that would stop it from being plugged in again.
  std::error_code error;
  const std::string classEntry = std::filesystem::path(d.raw).filename().string();
  std::filesystem::remove(root + "/sys/class/hidraw/" + classEntry, error);
  umockdev_testbed_uevent(testbed, d.raw.c_str(), "remove");
  umockdev_testbed_remove_device(testbed, d.raw.c_str());
  std::filesystem::remove(d.nodeFile);
  umockdev_testbed_remove_device(testbed, d.hid.c_str());
  umockdev_testbed_remove_device(testbed, d.interface.c_str());
  umockdev_testbed_remove_device(testbed, d.usb.c_str());
  d.usb.clear();
  d.interface.clear();
  d.hid.clear();
  d.raw.clear();
}

HidrawTestbed::HidrawTestbed() : impl_(std::make_unique<Impl>()) {
  if (!UnderPreload()) {
    throw std::runtime_error(
        "the hidraw testbed needs libumockdev-preload: run under umockdev-wrapper");
  }
  if (g_testbedLives.exchange(true)) throw std::logic_error("only one hidraw testbed at a time");
  impl_->testbed = umockdev_testbed_new();
  gchar* root = umockdev_testbed_get_root_dir(impl_->testbed);
  impl_->root = root;
  g_free(root);
}

// The whole tree goes with the testbed's directory; nobody is left to hear
// remove uevents.
HidrawTestbed::~HidrawTestbed() {
  for (const auto& device : impl_->devices) {
    umockdev_testbed_detach_ioctl(impl_->testbed, device->node.c_str(), nullptr);
    g_object_unref(device->handler);
    if (device->ptySlave >= 0) ::close(device->ptySlave);
    if (device->ptyMaster >= 0) ::close(device->ptyMaster);
  }
  g_object_unref(impl_->testbed);
  std::error_code ignored;
  std::filesystem::remove_all(impl_->root, ignored);
  g_testbedLives = false;
}

std::string HidrawTestbed::Plug(const Device& setup) {
  auto device = std::make_unique<EmulatedHidraw>();
  EmulatedHidraw& d = *device;
  d.owner = impl_.get();
  d.setup = setup;
  if (d.setup.serial.empty() && !d.setup.noSerial) {
    d.setup.serial = Format("TVX-%04u", impl_->nextSerial);
  }
  ++impl_->nextSerial;
  d.number = g_nextNumber++;
  d.port = static_cast<unsigned>(impl_->devices.size()) + 1;
  d.node = "/dev/hidraw" + std::to_string(d.number);
  d.nodeFile = impl_->root + d.node;
  d.descriptor = HidrawTestbedDescriptor(setup.descriptor, setup.outputLength, setup.inputLength);

  char ptyName[128] = {};
  if (::openpty(&d.ptyMaster, &d.ptySlave, ptyName, nullptr, nullptr) != 0) {
    throw std::runtime_error("openpty failed: " + std::string(std::strerror(errno)));
  }
  d.ptyName = ptyName;
  struct stat st {};
  ::fstat(d.ptySlave, &st);
  d.major = ::major(st.st_rdev);
  d.minor = ::minor(st.st_rdev);

  d.handler = umockdev_ioctl_base_new();
  g_signal_connect(d.handler, "handle-ioctl", G_CALLBACK(OnIoctl), &d);
  g_signal_connect(d.handler, "handle-write", G_CALLBACK(OnWrite), &d);
  g_signal_connect(d.handler, "client-connected", G_CALLBACK(OnClientConnected), &d);
  g_signal_connect(d.handler, "client-vanished", G_CALLBACK(OnClientVanished), &d);
  {
    std::lock_guard lock(impl_->mutex);
    impl_->devices.push_back(std::move(device));
  }
  GError* error = nullptr;
  if (!umockdev_testbed_attach_ioctl(impl_->testbed, d.node.c_str(), d.handler, &error)) {
    const std::string message = error != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    throw std::runtime_error("attaching the ioctl handler of " + d.node + " failed: " + message);
  }
  impl_->AddToSysfs(d);
  return d.node;
}

std::string HidrawTestbed::PlugSwitch(const std::string& serial) {
  Device device;
  device.serial = serial;
  return Plug(device);
}

bool HidrawTestbed::Unplug(const std::string& node) {
  EmulatedHidraw* d = impl_->Find(node);
  if (d == nullptr || d->raw.empty()) return false;
  impl_->RemoveFromSysfs(*d);
  return true;
}

bool HidrawTestbed::Replug(const std::string& node) {
  EmulatedHidraw* d = impl_->Find(node);
  if (d == nullptr || !d->raw.empty()) return false;
  impl_->AddToSysfs(*d);
  return true;
}

bool HidrawTestbed::IsPlugged(const std::string& node) const {
  const EmulatedHidraw* d = impl_->Find(node);
  return d != nullptr && !d->raw.empty();
}

std::vector<std::string> HidrawTestbed::PluggedNodes() const {
  std::vector<std::string> nodes;
  for (const auto& device : impl_->devices) {
    if (!device->raw.empty()) nodes.push_back(device->node);
  }
  return nodes;
}

void HidrawTestbed::RefuseTransfers(const std::string& node, bool refuse, int error) {
  EmulatedHidraw& d = impl_->Get(node);
  std::lock_guard lock(impl_->mutex);
  d.refusal = refuse ? error : 0;
}

void HidrawTestbed::SetReportLengths(const std::string& node, uint16_t outputLength,
                                     uint16_t inputLength) {
  EmulatedHidraw& d = impl_->Get(node);
  if (!d.IsSwitch()) throw std::invalid_argument(node + " is no switch");
  {
    std::lock_guard lock(impl_->mutex);
    d.setup.outputLength = outputLength;
    d.setup.inputLength = inputLength;
    d.descriptor = HidrawTestbedDescriptor(d.setup.descriptor, outputLength, inputLength);
  }
  if (!d.hid.empty() && !d.descriptor.empty() && d.setup.descriptor != Descriptor::Unreadable) {
    umockdev_testbed_set_attribute_binary(impl_->testbed, d.hid.c_str(), "report_descriptor",
                                          d.descriptor.data(),
                                          static_cast<gint>(d.descriptor.size()));
  }
}

void HidrawTestbed::SetDutyCycleReply(const std::string& node, std::optional<uint8_t> byte1) {
  EmulatedHidraw& d = impl_->Get(node);
  std::lock_guard lock(impl_->mutex);
  d.dutyCycleReply = byte1;
}

void HidrawTestbed::RepeatAddEvent(const std::string& node) {
  EmulatedHidraw& d = impl_->Get(node);
  if (!d.raw.empty()) umockdev_testbed_uevent(impl_->testbed, d.raw.c_str(), "add");
}

std::vector<HidrawTestbed::Transfer> HidrawTestbed::Transfers(const std::string& node) const {
  impl_->Get(node);
  std::vector<Transfer> transfers;
  for (const Transfer& t : AllTransfers()) {
    if (t.node == node) transfers.push_back(t);
  }
  return transfers;
}

std::vector<HidrawTestbed::Transfer> HidrawTestbed::AllTransfers() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->transfers;
}

std::vector<std::vector<uint8_t>> HidrawTestbed::OutputReports(const std::string& node) const {
  std::vector<std::vector<uint8_t>> reports;
  for (const Transfer& t : Transfers(node)) {
    if (t.kind == Transfer::Kind::Output && t.error == 0) reports.push_back(t.bytes);
  }
  return reports;
}

void HidrawTestbed::ClearTransfers(const std::string& node) {
  impl_->Get(node);
  std::lock_guard lock(impl_->mutex);
  std::erase_if(impl_->transfers, [&](const Transfer& t) { return t.node == node; });
}

void HidrawTestbed::ClearAllTransfers() {
  std::lock_guard lock(impl_->mutex);
  impl_->transfers.clear();
}

// Every descriptor of this process that leads to a device's pseudo-terminal,
// less the one the testbed holds itself: the device's open handles.
size_t HidrawTestbed::OpenHandles(const std::string& node) const {
  std::map<std::string, size_t> open;  // pty name -> descriptors
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    std::error_code ignored;
    const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), ignored);
    if (!ignored) ++open[target.string()];
  }
  size_t count = 0;
  for (const auto& device : impl_->devices) {
    if (!node.empty() && device->node != node) continue;
    const size_t n = open[device->ptyName];
    count += n > 0 ? n - 1 : 0;
  }
  return count;
}

std::optional<EmulatedSwitchState> HidrawTestbed::State(const std::string& node) const {
  const EmulatedHidraw* d = impl_->Find(node);
  if (d == nullptr || !d->IsSwitch()) return std::nullopt;
  std::lock_guard lock(impl_->mutex);
  return d->state;
}

std::string HidrawTestbed::RootDir() const { return impl_->root; }
