#include "catalog.h"

#include <algorithm>

#include "switch_control.h"

namespace server {

namespace {

auto AtPath(std::string_view path) {
  return [path](const scpi::SwitchInfo& s) { return control::SamePath(s.path, path); };
}

}  // namespace

void Catalog::Announce(const char* what, const scpi::SwitchInfo& s) {
  log_.Event(std::string("switch ") + what + ": " + s.path +
             (s.serial.empty() ? ", no serial number" : ", serial " + s.serial));
}

void Catalog::ReadAtStart(bool followingEvents) {
  followingEvents_ = followingEvents;
  list_ = switches_.List();
  announced_ = list_;
  for (const scpi::SwitchInfo& s : list_) Announce("present", s);
}

void Catalog::DeviceArrived(std::string_view path) {
  list_ = switches_.List();
  const auto it = std::find_if(list_.begin(), list_.end(), AtPath(path));
  if (it == list_.end()) return;  // another HID device, or gone again already
  if (std::none_of(announced_.begin(), announced_.end(), AtPath(path))) {
    announced_.push_back(*it);
    Announce("plugged in", *it);
  }
}

void Catalog::DeviceRemoved(std::string_view path) {
  // The kernel announces a removal before the device leaves sysfs, so a
  // listing made now may still show it: the event has the last word.
  list_ = switches_.List();
  std::erase_if(list_, AtPath(path));
  const auto it = std::find_if(announced_.begin(), announced_.end(), AtPath(path));
  if (it == announced_.end()) return;
  Announce("unplugged", *it);
  announced_.erase(it);
}

std::vector<scpi::SwitchInfo> Catalog::List() {
  if (!followingEvents_) list_ = switches_.List();
  return list_;
}

bool Catalog::LineEnded() {
  const bool failed = !failedOnLine_.empty();
  failedOnLine_.clear();
  return failed;
}

template <typename Result, typename Operation>
Result Catalog::Forward(const scpi::SwitchInfo& target, Operation operation) {
  if (std::any_of(failedOnLine_.begin(), failedOnLine_.end(),
                  [&](const std::string& path) { return control::SamePath(path, target.path); })) {
    Result result;
    result.ok = false;
    result.reason = "not sent: a transfer to " + target.path + " failed earlier on this line";
    return result;
  }
  Result result = operation();
  if (!result.ok) {
    failedOnLine_.push_back(target.path);
    log_.Failure(client_ + ": " + result.reason);
  }
  return result;
}

scpi::Outcome Catalog::SendPattern(const scpi::SwitchInfo& target, const std::vector<bool>& steps) {
  return Forward<scpi::Outcome>(target, [&] { return switches_.SendPattern(target, steps); });
}

scpi::Outcome Catalog::SendRate(const scpi::SwitchInfo& target, int hz) {
  return Forward<scpi::Outcome>(target, [&] { return switches_.SendRate(target, hz); });
}

scpi::Outcome Catalog::Start(const scpi::SwitchInfo& target) {
  return Forward<scpi::Outcome>(target, [&] { return switches_.Start(target); });
}

scpi::Outcome Catalog::Stop(const scpi::SwitchInfo& target) {
  return Forward<scpi::Outcome>(target, [&] { return switches_.Stop(target); });
}

scpi::DutyOutcome Catalog::ReadDuty(const scpi::SwitchInfo& target) {
  return Forward<scpi::DutyOutcome>(target, [&] { return switches_.ReadDuty(target); });
}

}  // namespace server
