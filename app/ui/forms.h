#pragma once
// Every window of the program is one form made once at start-up, main
// window first, and kept for the whole run; dialogs are shown and hidden
// again, never made later. Each has one instance pointer named after its
// class without the leading T. The masked input box is reached through
// TMyInputBox::Instance() (MyInputBox is the function that asks with it).
//
// A new form adds its pointer here and its line in CreateForms() at its
// place in the creation order.

namespace tavrin {

class TAboutBox;
class TForm1;
class TFormMsg;
class TFormSplash;
class TMyInputBox;

extern TForm1 *Form1;
extern TAboutBox *AboutBox;
extern TFormSplash *FormSplash;
extern TFormMsg *FormMsg;

// Makes every form, in the program's creation order. Form constructors may
// read Config (loaded before) but never talk to the drive.
void CreateForms();
// Deletes the forms, the last made first; the pointers read nullptr after.
void DestroyForms();

} // namespace tavrin
