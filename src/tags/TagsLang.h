/*
 * Message texts that the tag code and the editor look up with LangText.
 */
#pragma once
// Language constants of the tag classes and the tag editor.
#include "Lang.h"

// The callers replace %S with the file name; it stands between two line breaks.
ORV_LANG(SWMAFileDoesntExist, "The file\r\n%S\r\ndoes'nt exists!");
ORV_LANG(SWMACouldNotLoad, "Sorry ,Could not load the WMA Tag");
// %s takes the attribute name and %d the character limit, both filled by text replacement.
ORV_LANG(SWMAValueTooLong, "The %s field is too long for a WMA file: at most %d characters.");
ORV_LANG(SCantReadFileTag, "Can not read tag from the file: %s");
ORV_LANG(SCantSaveFileTag, "Can not save tag to the file: %s");
ORV_LANG(SCantRemoveFileTag, "Can not remove tag from the file: %s");
ORV_LANG(SFileTagSaved, "Tag succesfully saved!");
ORV_LANG(SFileTagRemoved, "Tag succesfully removed!");
ORV_LANG(SFileDoesNotExist, "The file does not exist: %s");
ORV_LANG(STagEditorCaption, "Tag Editor");
ORV_LANG(STagsEditorTitle, "Tags Editor");
