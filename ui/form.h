// The main window's form: its control handles and the chosen source.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "assembly.h"

// Full path (UTF-8) of the source file chosen last; empty until one is chosen.
extern std::string SourcePath;

// Handles of the form's controls, kept from creation on: nothing is looked up by id, since two
// controls share the id 501.
extern HWND FieldLabels[4];   // "Data Alignment", "Target Folder", "Module Name", "Label Name"
extern HWND TargetKindLabel;  // "Target"
extern HWND AlignmentList;    // IDC_ALIGNMENT
extern HWND TargetKindList;   // IDC_TARGET_KIND: the machine the module is for
extern HWND TargetFolderLine;
extern HWND ModuleNameField;  // IDC_MODULE_NAME
extern HWND LabelNameField;   // IDC_LABEL_NAME
extern HWND HeaderBox;        // IDC_C_HEADER: "C header"
// The size, the alignment, then one line per file written, the module last.
constexpr int kResultLineCount = 5;
extern HWND ResultLines[kResultLineCount];

// What the status bar adds to a finished run's line for its warnings: each one the label's advice
// does not show already, as "; warning: SENTENCE"; empty when there is none.
std::wstring WarningNote(const std::vector<quillbyte::Warning>& warnings);

// The box's sentence for a failed run of subject (the source, the dropped folder): the core's
// own where it names the subject already, else "Could not VERB 'SUBJECT': " before it.
std::string FailureSentence(const std::string& verb, const std::string& subject,
                            const quillbyte::AssemblyReport& report);
