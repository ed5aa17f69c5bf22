/*
 * Display texts of the media library window, passed to LangText, each constant holding its English
 * default.
 */
#pragma once
// Language constants of the media library.
#include "Lang.h"

ORV_LANG(SUnknown, "Unknown");
ORV_LANG(SSavingMediaLib, "Saving Media Library...");
ORV_LANG(SFlushingMediaLib, "Flushing Media Library...");
ORV_LANG(SEnterName, "You must enter a name.");
ORV_LANG(SBadPlaylistName, "This name cannot be used as a file name.");
ORV_LANG(SListIsEmpty, "List is empty now");
ORV_LANG(SLibMaximize, "Maximize");
// In Qt captions the "&" marks the keyboard accelerator letter.
ORV_LANG(SStopLibraryScan, "&Stop");
ORV_LANG(SMediaLibUnreadable, "Medialib.opl could not be read; it was moved to Medialib.opl.bad");

// The window's captions: bands, pages, bottom buttons and their menus, column headers.
ORV_LANG(SLocalMedia, "Local media");
ORV_LANG(SOnlineServices, "Online services");
ORV_LANG(SPlaylistsBand, "Playlists");
ORV_LANG(SDevicesBand, "Devices");
ORV_LANG(SLibraryPage, "Library");
ORV_LANG(SBrowserPage, "Browser");
ORV_LANG(SLibAddBtn, "Add");
ORV_LANG(SLibRemBtn, "Remove");
ORV_LANG(SLibSelBtn, "Select");
ORV_LANG(SLibMiscBtn, "Misc");
ORV_LANG(SLibListBtn, "List");
ORV_LANG(SLibAddUrl, "Add Url");
ORV_LANG(SLibAddFile, "Add File");
ORV_LANG(SLibAddDir, "Add Dir");
ORV_LANG(SLibAddSelectedToPlaylist, "Add Selected To Playlist");
ORV_LANG(SLibAddAllToPlaylist, "Add All To Playlist");
ORV_LANG(SLibRemoveSelected, "Remove Selected");
ORV_LANG(SLibRemoveAll, "Remove All");
ORV_LANG(SLibSelectAll, "Select All");
ORV_LANG(SLibSelectNone, "Select None");
ORV_LANG(SLibInverse, "Inverse");
ORV_LANG(SBurnLibrary, "Burn Library to Disk");
ORV_LANG(SSearchLibrary, "Search Library");
ORV_LANG(SNewLibrary, "New Library");
ORV_LANG(SOpenLibrary, "Open Library");
ORV_LANG(SSaveToInternalPlaylist, "Save to Internal Playlist");
ORV_LANG(SSaveMediaLibrary, "Save Media Library");
ORV_LANG(SInternalPlaylistName, "Internal playlist name :");
ORV_LANG(SLibDelete, "Delete");
// The thirteen column captions, in the TLibColumn order that LibraryColumns' caption table
// repeats.
ORV_LANG(SColIndex, "Index");
ORV_LANG(SColArtist, "Artist");
ORV_LANG(SColTitle, "Title");
ORV_LANG(SColAlbum, "Album");
ORV_LANG(SColGenre, "Genre");
ORV_LANG(SColYear, "Year");
ORV_LANG(SColTrack, "Track");
ORV_LANG(SColFileName, "File Name");
ORV_LANG(SColFileExt, "File Ext");
ORV_LANG(SColLength, "Length");
ORV_LANG(SColFileSize, "File Size");
ORV_LANG(SColFileDate, "File Date");
ORV_LANG(SColFilePath, "File Path");
