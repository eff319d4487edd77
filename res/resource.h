// Resource, control and command ids shared by the resource script and the code.
// Plain #defines: the resource compiler understands nothing else.
#pragma once

#define IDI_APP 500
// The tool bar strips come in a size for each display scale, picked by the display's DPI: 32
// pixels (96 dpi), 40, 48, 56, 64 (192 dpi) and 24 below 96; each with a pale twin for the
// disabled buttons.
#define IDB_TOOLBAR 700
#define IDB_TOOLBAR_24 701
#define IDB_TOOLBAR_48 702
#define IDB_TOOLBAR_40 703
#define IDB_TOOLBAR_56 704
#define IDB_TOOLBAR_64 705
#define IDB_TOOLBAR_DISABLED 710
#define IDB_TOOLBAR_DISABLED_24 711
#define IDB_TOOLBAR_DISABLED_48 712
#define IDB_TOOLBAR_DISABLED_40 713
#define IDB_TOOLBAR_DISABLED_56 714
#define IDB_TOOLBAR_DISABLED_64 715
#define IDB_GRADIENT 800
#define IDD_ABOUT 5000

#define ID_COMMAND_BAND 125
#define IDC_STATUS_BAR 200

#define CMD_OPEN_SOURCE 50
#define CMD_TARGET_FOLDER 51
#define CMD_ASSEMBLE 52
#define CMD_ABOUT 53
#define CMD_EXIT 54

#define IDC_LABEL_ALIGNMENT 500
#define IDC_LABEL_TARGET 501
#define IDC_TARGET_FOLDER 501
#define IDC_LABEL_MODULE 502
#define IDC_LABEL_LABEL 503
#define IDC_RESULT_SIZE 504
#define IDC_RESULT_ALIGNMENT 505
#define IDC_RESULT_INCLUDE 506
#define IDC_RESULT_MODULE 507
#define IDC_RESULT_FIFTH 508
#define IDC_LABEL_TARGET_KIND 509
#define IDC_ALIGNMENT 699
#define IDC_MODULE_NAME 700
#define IDC_LABEL_NAME 701
#define IDC_TARGET_KIND 702
#define IDC_C_HEADER 703

#define IDC_ABOUT_BANNER 999
#define IDC_ABOUT_ICON 998
#define IDC_ABOUT_TEXT 997
