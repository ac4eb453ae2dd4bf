// The main dialog: device list, connection, switch commands and the step
// and rate inputs. One source file per facet:
//   dialog/shell.cpp         construction, initialisation, system menu, F1, destruction
//   dialog/device_list.cpp   the list of attached switches, device events
//   dialog/connection.cpp    opening and closing the chosen switch
//   dialog/commands.cpp      the six command handlers
//   dialog/controls.cpp      data exchange and the step inputs
// The window paints the big icon while minimised.
#pragma once

#include <cstdint>
#include <string>

#include "dialog/device_event_dialog.h"
#include "hid/hid_device.h"
#include "protocol/switch_reports.h"

class CHID_PellamDlg : public DeviceEventDialog {
 public:
  explicit CHID_PellamDlg(ui::Dialog* parent = nullptr);
  ~CHID_PellamDlg() override;

  // Controls and data (defaults: 8 steps, steps 1-4 on J3, 10 Hz).
  ui::ComboBox* m_deviceList = nullptr;
  int m_stepCountIndex = 7;                                // number of steps - 1
  int m_rateHz = 10;                                       // switching frequency, 1-250 Hz
  int m_dutyCycleJ2 = 0;                                   // last J2 duty cycle read, percent
  int m_stepChecks[MAX_STEPS] = {1, 1, 1, 1, 0, 0, 0, 0};  // 1 = J3, 0 = J2
  int m_pathMode = 0;  // index of the checked path-mode radio button
  ui::ComboBox* m_stepCountList = nullptr;

  // The open switch, null when none.
  HID_DEVICE m_hidDevice = nullptr;
  // The last Connect click opened nothing; F1's help then says what to check.
  bool m_connectFailed = false;
  ui::Icon m_bigIcon;    // application icon at the system's default size
  ui::Icon m_smallIcon;  // application icon at 16 x 16

  // Step inputs.
  void EnableStepInputs();
  void ShowStepInputs(int count);

  // Device list.
  // Paths are UTF-8.
  bool ReadSelectedPath(std::string& path) const;
  bool LookUpDeviceIndex(const std::string& path, uint32_t& index) const;
  void RefreshDeviceList();
  void RegisterForDeviceEvents();
  // Tooltip of list item `item`: its full path, then the serial number,
  // manufacturer and product the library gives for that switch now (each
  // left out when it cannot be had). Asked for only as the tooltip shows.
  std::string DeviceToolTip(int item) const;

  // Connection.
  void SetCommandButtonsEnabled(bool enable);
  bool OpenSelectedDevice();
  bool CloseDevice();

  // Commands.
  bool RequireOpenDevice();

  // Device events: answers true always.
  bool OnDeviceChange(uint32_t eventType, const hid::DevBroadcastDeviceInterface* record);

 protected:
  void DoDataExchange(ui::DataExchange* pDX) override;
  bool OnInitDialog() override;
  void OnDestroy() override;
  void OnSysCommand(uint32_t id) override;
  // F1: how to use the dialog.
  bool OnHelp() override;

 private:
  // Routed control notifications.
  void OnDeviceListDropDown();
  void OnDeviceListCloseUp();
  void OnConnectClicked();
  void OnCalcDutyClicked();
  void OnEnableSwitchingClicked();
  void OnResetJ2Clicked();
  void OnPathModeClicked();
  void OnStepCountSelChange();
  void OnSetPathClicked();
  void OnSetRateClicked();

  void ConnectMessageMap();
  void ShowConnectedLook();
  void ShowDisconnectedLook();
  // Shows a warning owned by this dialog.
  void Message(const std::string& text);
};
