/*
 * Implements the state all sessions share: identities that let a selection or lock follow a switch
 * across plugging, a per-path record of what was sent, and the list of locks. Paths always compare
 * through protocol::SamePath; serial numbers compare exactly.
 */
#include "scpi/instrument.h"

#include <algorithm>

#include "protocol/plain_text.h"
#include "scpi/text.h"
#include "res/version.h"

namespace scpi {

bool Identity::Matches(const SwitchInfo& s) const {
  return bySerial ? s.serial == text : protocol::SamePath(s.path, text);
}

bool Identity::operator==(const Identity& other) const {
  // A serial identity never equals a path identity, even when both have the same text.
  if (bySerial != other.bySerial) return false;
  return bySerial ? text == other.text : protocol::SamePath(text, other.text);
}

// A serial shared with another listed switch cannot tell the two apart, so the path is used
// instead: with two switches both reporting serial X, each is known by its path. A count of 0,
// when s is not in attached, still keeps the serial.
Identity IdentityOf(const SwitchInfo& s, const std::vector<SwitchInfo>& attached) {
  if (!s.serial.empty()) {
    const auto sharing = std::count_if(attached.begin(), attached.end(),
                                       [&](const SwitchInfo& o) { return o.serial == s.serial; });
    if (sharing <= 1) return {true, s.serial};
  }
  return {false, s.path};
}

Instrument::Instrument(Switches& switches) : Instrument(switches, TAVOLIX_VERSION_STRING) {}

Instrument::Instrument(Switches& switches, std::string version)
    : switches_(switches), version_(std::move(version)) {}

void Instrument::DeviceArrived(std::string_view path) { Forget(path); }
void Instrument::DeviceRemoved(std::string_view path) { Forget(path); }

void Instrument::Forget(std::string_view path) {
  // Arrival and removal both clear the record at that path, so a replugged switch starts with
  // nothing known.
  std::erase_if(sent_, [&](const auto& entry) { return protocol::SamePath(entry.first, path); });
}

Instrument::Sent& Instrument::SentTo(const SwitchInfo& s) {
  for (auto& [path, sent] : sent_) {
    if (protocol::SamePath(path, s.path)) return sent;
  }
  // An unknown switch gets an empty record appended, so a first send has somewhere to be recorded.
  // FindSent does the same search without adding anything.
  return sent_.emplace_back(s.path, Sent{}).second;
}

const Instrument::Sent* Instrument::FindSent(const SwitchInfo& s) const {
  for (const auto& [path, sent] : sent_) {
    if (protocol::SamePath(path, s.path)) return &sent;
  }
  return nullptr;
}

void Instrument::KeepOnly(const std::vector<SwitchInfo>& attached) {
  std::erase_if(sent_, [&](const auto& entry) {
    return std::none_of(attached.begin(), attached.end(), [&](const SwitchInfo& s) {
      return protocol::SamePath(s.path, entry.first);
    });
  });
}

const Session* Instrument::LockHolder(const SwitchInfo& s) const {
  for (const Held& held : locks_) {
    // The first matching lock wins. Lock appends without checking whether one is already held.
    if (held.key.Matches(s)) return held.owner;
  }
  return nullptr;
}

void Instrument::Lock(Identity key, const Session& owner) {
  locks_.push_back({std::move(key), &owner});
}

void Instrument::Unlock(const Session& owner, const SwitchInfo& s) {
  std::erase_if(locks_,
                [&](const Held& held) { return held.owner == &owner && held.key.Matches(s); });
}

// Compares identities rather than a listed switch, so a lock on an unplugged switch can still be
// released.
void Instrument::Unlock(const Session& owner, const Identity& key) {
  std::erase_if(locks_, [&](const Held& held) { return held.owner == &owner && held.key == key; });
}

void Instrument::UnlockAll(const Session& owner) {
  std::erase_if(locks_, [&](const Held& held) { return held.owner == &owner; });
}

}  // namespace scpi
