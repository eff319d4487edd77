// The main window's form: its control handles, the chosen source and the dialogs its commands run.
#pragma once

#include <windows.h>

// Full path of the source file chosen last; empty until one is chosen.
extern char SourcePath[260];

// Handles of the form's controls, kept from creation on: nothing is looked up by id, since two
// controls share the id 501.
extern HWND FieldLabels[4];   // "Data Alignment", "Target Folder", "Module Name", "Label Name"
extern HWND AlignmentList;    // IDC_ALIGNMENT
extern HWND TargetFolderLine;
extern HWND ModuleNameField;  // IDC_MODULE_NAME
extern HWND LabelNameField;   // IDC_LABEL_NAME
extern HWND ResultLines[4];   // size, alignment, include file, module file

// The four control creators; each returns the new control's handle.
HWND CreateFieldLabel(const char* text, HWND parent, int x, int y, int width, int height, int id);
HWND CreateTextLine(const char* text, HWND parent, int x, int y, int width, int height, int id);
HWND CreateDropDownList(int x, int y, int width, int height, HWND parent, int id);
HWND CreateEditField(const char* text, int x, int y, int width, int height, HWND parent, int id);

// A modal box with one of the application's own icons (by resource number).
void ShowMessageBox(HWND owner, const char* text, const char* caption, UINT style, int iconId);

// The file-open dialog. Returns its own 260-byte path buffer: the chosen file, or empty.
char* ChooseSourceFile(HWND owner, HINSTANCE instance, const char* title, const char* filter);

// The folder browser. Returns 1 with the folder's path in path (260 bytes), 0 when cancelled.
int ChooseTargetFolder(HWND owner, char* path, const char* caption, const char* title);
int CALLBACK FolderBrowserCallback(HWND browser, UINT notification, LPARAM lParam, LPARAM data);
