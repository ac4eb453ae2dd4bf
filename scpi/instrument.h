// What all sessions of one server share: the switches, what this program
// last sent to each attached switch, and the per-switch locks. One thread
// uses an instrument and its sessions (the server's loop).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scpi/switches.h"

namespace scpi {

class Session;

// How a switch is known across plugging: its serial number, or its path
// when it reports none or another attached switch has the same one.
struct Identity {
  bool bySerial = false;
  std::string text;

  // Serial numbers compare exactly, paths with A-Z folded.
  bool Matches(const SwitchInfo& s) const;
  bool operator==(const Identity& other) const;
};
Identity IdentityOf(const SwitchInfo& s, const std::vector<SwitchInfo>& attached);

class Instrument {
 public:
  // *IDN? reports `version`; the first form takes the program's.
  explicit Instrument(Switches& switches);
  Instrument(Switches& switches, std::string version);
  Instrument(const Instrument&) = delete;
  Instrument& operator=(const Instrument&) = delete;

  Switches& switches() { return switches_; }
  const std::string& version() const { return version_; }

  // Device events: a switch that arrives or leaves at `path` holds nothing
  // this program sent. Selections and locks go by identity and stay.
  void DeviceArrived(std::string_view path);
  void DeviceRemoved(std::string_view path);

  // What this program last sent to one switch, shared by all sessions. A
  // value is unset when nothing was sent, or when its last sending failed
  // (the switch may or may not have taken it).
  struct Sent {
    std::vector<uint8_t> pattern;  // channels 2 and 3, step 1 first; empty when unset
    std::optional<int> rateHz;
    std::optional<bool> switching;  // false: stopped with J2 on
  };
  Sent& SentTo(const SwitchInfo& s);
  const Sent* FindSent(const SwitchInfo& s) const;
  // Forgets what was sent to switches that are no longer in a listing.
  void KeepOnly(const std::vector<SwitchInfo>& attached);
  size_t TrackedSwitches() const { return sent_.size(); }

  // Per-switch locks, held by sessions.
  const Session* LockHolder(const SwitchInfo& s) const;
  void Lock(Identity key, const Session& owner);
  void Unlock(const Session& owner, const SwitchInfo& s);
  void Unlock(const Session& owner, const Identity& key);
  void UnlockAll(const Session& owner);
  size_t LockCount() const { return locks_.size(); }

 private:
  void Forget(std::string_view path);

  struct Held {
    Identity key;
    const Session* owner = nullptr;
  };

  Switches& switches_;
  std::string version_;
  std::vector<std::pair<std::string, Sent>> sent_;  // by path
  std::vector<Held> locks_;
};

}  // namespace scpi
