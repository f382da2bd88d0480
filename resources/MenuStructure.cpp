// The menu bar's one structure: drop-downs and their commands in order, by text id. Each
// language gives the texts.

#include "resources/detail/ResourceTables.h"

// Lays out the menu bar once for both languages, as columns that pair a text id with entries, each
// a command id and a text id. BuildMenu in Resources.cpp walks the columns for each language and
// looks the ids up with LoadResString, so both menus hold the same commands in the same order.
// Moving a line here moves the item in both. A new item needs a CommandId and a StringId, and each
// language's table must then give a text for the new id.
const std::vector<MenuColumn>& MenuStructure() {
  // Built on the first call and then kept, so callers may hold the reference. kMenuSeparator is a
  // default MenuEntry, with id 0 and text StringId::End; End is no entry of the string table, so
  // code that walks this list must test for id 0.
  static const std::vector<MenuColumn> menu{
      {StringId::FileMenu,
       {
           {kCmdOpen, StringId::OpenItem},
           {kCmdSave, StringId::SaveItem},
           {kCmdSaveAs, StringId::SaveAsItem},
           {kCmdOpenRecent, StringId::OpenRecentItem},
           {kCmdNextPicture, StringId::NextPictureItem},
           {kCmdPreviousPicture, StringId::PreviousPictureItem},
           kMenuSeparator,
           {kCmdExit, StringId::ExitItem},
       }},
      {StringId::EditMenu,
       {
           {kCmdUndo, StringId::UndoItem},
           {kCmdRedo, StringId::RedoItem},
       }},
      {StringId::ZoomMenu,
       {
           {kCmdZoomIn, StringId::ZoomInItem},
           {kCmdZoomOut, StringId::ZoomOutItem},
           kMenuSeparator,
           {kCmdZoom25, StringId::Zoom25Item},
           {kCmdZoom50, StringId::Zoom50Item},
           {kCmdZoom100, StringId::Zoom100Item},
           {kCmdZoom150, StringId::Zoom150Item},
           {kCmdZoom200, StringId::Zoom200Item},
           kMenuSeparator,
           {kCmdFitToWindow, StringId::FitToWindowItem},
           {kCmdShowGrid, StringId::ShowGridItem},
       }},
      {StringId::RotateMenu,
       {
           {kCmdRotateMinus01, StringId::RotateMinus01Item},
           {kCmdRotatePlus01, StringId::RotatePlus01Item},
           {kCmdRotateMinus1, StringId::RotateMinus1Item},
           {kCmdRotatePlus1, StringId::RotatePlus1Item},
           {kCmdRotateMinus10, StringId::RotateMinus10Item},
           {kCmdRotatePlus10, StringId::RotatePlus10Item},
           {kCmdRotateMinus30, StringId::RotateMinus30Item},
           {kCmdRotatePlus30, StringId::RotatePlus30Item},
           {kCmdRotateMinus90, StringId::RotateMinus90Item},
           {kCmdRotatePlus90, StringId::RotatePlus90Item},
           kMenuSeparator,
           {kCmdRotateByAngle, StringId::RotateByAngleItem},
           kMenuSeparator,
           {kCmdGrow, StringId::GrowItem},
           kMenuSeparator,
           {kCmdCropToFit, StringId::CropToFitItem},
           kMenuSeparator,
           {kCmdStraightenByLine, StringId::StraightenByLineItem},
           {kCmdAutoLevel, StringId::AutoLevelItem},
           kMenuSeparator,
           {kCmdBilinear, StringId::BilinearItem},
           {kCmdSharp, StringId::SharpItem},
       }},
      {StringId::BackgroundMenu,
       {
           {kCmdTransparent, StringId::TransparentItem},
           {kCmdBackgroundColor, StringId::BackgroundColorItem},
       }},
      {StringId::HelpMenu,
       {
           {kCmdAbout, StringId::AboutItem},
       }},
  };
  return menu;
}
