#pragma once

#include <QString>

#include "document/kycapturesave.h"

class KySaveObstacle;

// The text of a box that reports a failed save: inFailure (what failed, one sentence) followed by
// the cause the system gave (inError, an errno value) when it is one the user can act on: no free
// space, no permission, a read-only disk. Any other cause, or none, gives inOtherwise.
QString saveFailureText(const QString &inFailure, int inError, const QString &inOtherwise);

// The text of a box that reports a save stopped because the capture's lock file (inLockPath)
// could not be used, with the cause (inError, an errno value): run without its lock the save could
// mix its files with another window's save of the same capture.
QString saveLockFailureText(const QString &inLockPath, int inError);

// The text of a box that reports a save refused by an entry in the way (not empty): inFailure
// followed by the entry's name, why it is in the way and what the user can do about it.
QString saveObstacleText(const QString &inFailure, const KySaveObstacle &inObstacle);

// What a recovery found that kept a cut-off save from being completed (inFinding), as a phrase
// that names the entry: "the saved file ".ky-saving/X-Blue.tif" is gone or was altered". Empty
// for a finding of no kind.
QString unfinishedSaveFindingText(const KyCaptureSave::Finding &inFinding);

// The text of a box about a capture that holds a save that was cut off and could not be
// completed: what was found (inFinding), why the capture is not saved into its own folder, and
// what the user can do: save the analysis into a new folder.
QString unfinishedSaveText(const KyCaptureSave::Finding &inFinding, bool inOnOpen);

// The text of a box about a capture whose cut-off save was refused before any of its files was in
// place, and taken back by the open (inFinding.takenBack): what refused it, and that the capture
// is whole, as it was before that save.
QString takenBackSaveText(const KyCaptureSave::Finding &inFinding);

// The text of a box that refuses a capture name a save reserves for its staging folders
// (KyCaptureSave::IsReservedName): the browser's rename and the save-as say it alike.
QString reservedNameText(const QString &inName);
