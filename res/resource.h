// Resource numbers: dialogs, controls, strings, icons and menu commands.
#pragma once

// Dialogs
constexpr int IDD_ABOUT_DIALOG = 100;
constexpr int IDD_MAIN_DIALOG = 102;

// Strings
constexpr int IDS_CONNECT_FIRST = 102;

// Icons
constexpr int IDI_APP = 131;

// System-menu commands
constexpr unsigned IDM_ABOUT = 0x0010;

// Main dialog controls
constexpr int IDC_DEVICE_LIST = 1000;
constexpr int IDC_CONNECT = 1001;
constexpr int IDC_PATH_MODE = 1002;
constexpr int IDC_STEP_CHECK_1 = 1004;
constexpr int IDC_STEP_COUNT = 1005;
constexpr int IDC_STEP_CHECK_2 = 1012;
constexpr int IDC_STEP_CHECK_3 = 1014;
constexpr int IDC_STEP_CHECK_4 = 1016;
constexpr int IDC_STEP_CHECK_5 = 1018;
constexpr int IDC_STEP_CHECK_6 = 1020;
constexpr int IDC_STEP_CHECK_7 = 1022;
constexpr int IDC_STEP_CHECK_8 = 1024;
constexpr int IDC_RATE = 1026;
constexpr int IDC_DUTY_J2 = 1028;
constexpr int IDC_ENABLE_SWITCHING = 1030;
constexpr int IDC_RESET_J2 = 1031;
constexpr int IDC_CALC_DUTY = 1032;
constexpr int IDC_STEP_LABEL_1 = 1034;
constexpr int IDC_STEP_LABEL_2 = 1035;
constexpr int IDC_STEP_LABEL_3 = 1036;
constexpr int IDC_STEP_LABEL_4 = 1037;
constexpr int IDC_STEP_LABEL_5 = 1038;
constexpr int IDC_STEP_LABEL_6 = 1039;
constexpr int IDC_STEP_LABEL_7 = 1040;
constexpr int IDC_STEP_LABEL_8 = 1041;
constexpr int IDC_SET_RATE = 1042;
constexpr int IDC_SET_PATH = 1043;

// About box controls
constexpr int IDC_LIB_VERSION = 1043;

// The six command buttons, in the order they are enabled and disabled.
constexpr int kCommandButtonIds[6] = {IDC_PATH_MODE, IDC_CALC_DUTY,        IDC_SET_PATH,
                                      IDC_SET_RATE,  IDC_ENABLE_SWITCHING, IDC_RESET_J2};
// The eight step check boxes and their labels, step 1 first.
constexpr int kStepCheckIds[8] = {IDC_STEP_CHECK_1, IDC_STEP_CHECK_2, IDC_STEP_CHECK_3,
                                  IDC_STEP_CHECK_4, IDC_STEP_CHECK_5, IDC_STEP_CHECK_6,
                                  IDC_STEP_CHECK_7, IDC_STEP_CHECK_8};
constexpr int kStepLabelIds[8] = {IDC_STEP_LABEL_1, IDC_STEP_LABEL_2, IDC_STEP_LABEL_3,
                                  IDC_STEP_LABEL_4, IDC_STEP_LABEL_5, IDC_STEP_LABEL_6,
                                  IDC_STEP_LABEL_7, IDC_STEP_LABEL_8};
