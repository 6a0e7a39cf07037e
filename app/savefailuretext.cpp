/*
 * Builds the texts of message boxes about failed, refused, unfinished or taken-back saves of a
 * capture, from an errno value, a KySaveObstacle or a KyCaptureSave::Finding. Every user-visible
 * phrase goes through QCoreApplication::translate under one context, "TeskWindow", so one set of
 * translations covers them all. Helpers in the anonymous namespaces turn an account name, an errno
 * or a finding's progress flags into phrases, and the public functions join them into sentences,
 * mostly as inFailure, a space, then a cause. unfinishedSaveText and takenBackSaveText both build
 * on unfinishedSaveFindingText, and unfinishedSaveText hands another account's save to
 * anotherAccountsSaveText. No function keeps state between calls.
 */
#include "app/savefailuretext.h"

#include "document/kysaveobstacle.h"

#include <QCoreApplication>
#include <QDir>

#include <cerrno>
#include <cstring>

namespace {

// Whose an entry is, as a phrase: "the account "lab"", or where the user namespace does not show
// that account (no name), what is true of it.
QString accountPhrase(const QString &inAccount)
{
    // The result goes into %N slots inside larger sentences, so it stays a lowercase phrase with
    // no full stop; a name such as lab gives the account "lab", with the quotes.
    return inAccount.isEmpty()
               ? QCoreApplication::translate("TeskWindow", "an account the system does not show here")
               : QCoreApplication::translate("TeskWindow", "the account \"%1\"").arg(inAccount);
}

// std::strerror returns the C library's own message for the errno, as bytes in the local 8-bit
// encoding, hence fromLocal8Bit; this text bypasses Qt's translations.
QString systemReason(int inError)
{
    return QString::fromLocal8Bit(std::strerror(inError));
}

// A refused change of an entry, with the system's reason where it gave one.
QString refusedText(const QString &inRefused, int inError)
{
    // An error of 0 means the system gave no reason, so no colon is added; with a nonzero error
    // the phrase becomes, for example, "\"E\" could not be removed: " followed by systemReason's
    // text.
    return inError != 0 ? inRefused + QStringLiteral(": ") + systemReason(inError) : inRefused;
}

// Why an entry could not be read, as the end of a sentence.
QString readFailureText(int inError)
{
    // Open-file exhaustion and missing permission get their own translated phrases because the
    // user can act on them, and 0 gets an explicit phrase; any other errno falls back to the
    // system's message. Each result starts in lowercase, since it follows "could not be read: " or
    // "could not be taken: ".
    switch (inError) {
    case EMFILE:
    case ENFILE:
        return QCoreApplication::translate("TeskWindow", "too many files are open in this program or on the system");
    case EACCES:
    case EPERM:
        return QCoreApplication::translate("TeskWindow", "you have no permission to read it");
    case 0:
        return QCoreApplication::translate("TeskWindow", "the system gave no reason");
    default:
        return systemReason(inError);
    }
}

} // namespace

// Only five groups of errno values produce a cause here; for any other value, including 0, the
// function returns inOtherwise by itself, without inFailure, so the caller must make inOtherwise a
// complete text.
QString saveFailureText(const QString &inFailure, int inError, const QString &inOtherwise)
{
    // The boxes are the window's: so are the translations.
    QString cause;
    switch (inError) {
    case ENOSPC:
    case EDQUOT:
        cause = QCoreApplication::translate("TeskWindow", "There is not enough free space on the disk.");
        break;
    case EFBIG:
        cause = QCoreApplication::translate("TeskWindow", "The file is larger than the disk or the system allows.");
        break;
    case EACCES:
    case EPERM:
        cause = QCoreApplication::translate("TeskWindow", "You have no permission to write to the folder.");
        break;
    case EROFS:
        cause = QCoreApplication::translate("TeskWindow", "The disk is read-only.");
        break;
    case EMFILE:
    case ENFILE:
        cause = QCoreApplication::translate("TeskWindow",
                                            "Too many files are open in this program or on the system. Please close "
                                            "other windows or programs, then save again.");
        break;
    default:
        // This is the early return for an errno with no cause the user can act on; inFailure is
        // not prefixed.
        return inOtherwise;
    }
    // Joined by one space, so inFailure must already be a finished sentence: for ENOSPC the result
    // is inFailure + " There is not enough free space on the disk."
    return inFailure + QLatin1Char(' ') + cause;
}

// Maps ELOOP to a symbolic link, EINVAL to a non-plain file, ENOENT to a missing folder, and
// permission errors to a permission sentence. The text has three parts: a fixed sentence naming
// the lock path, an optional cause, and then, on its own line, the advice.
QString saveLockFailureText(const QString &inLockPath, int inError)
{
    QString cause;
    switch (inError) {
    case ELOOP:
        cause = QCoreApplication::translate("TeskWindow", "It is a symbolic link.");
        break;
    case EINVAL:
        cause = QCoreApplication::translate("TeskWindow", "It is not a plain file.");
        break;
    case ENOENT:
        cause = QCoreApplication::translate("TeskWindow", "Its folder does not exist.");
        break;
    case EACCES:
    case EPERM:
        cause = QCoreApplication::translate("TeskWindow", "You have no permission to use it.");
        break;
    default:
        // Any other nonzero errno gets the system's message with a full stop added; 0 leaves the
        // cause empty, so no cause sentence is added.
        cause = inError != 0 ? systemReason(inError) + QLatin1Char('.') : QString();
        break;
    }
    // The path is shown with native separators, so it reads with backslashes on Windows.
    QString text = QCoreApplication::translate("TeskWindow",
                                               "The capture was not saved: its lock file %1 cannot be used.")
                       .arg(QDir::toNativeSeparators(inLockPath));
    // Skipping an empty cause keeps a stray trailing space out of the text.
    if (!cause.isEmpty())
        text += QLatin1Char(' ') + cause;
    // The newline puts the advice on a line of its own after the diagnosis.
    return text + QLatin1Char('\n')
           + QCoreApplication::translate("TeskWindow",
                                         "Nothing was changed. Please ask your administrator to mend it, then save again.");
}

// Two shapes of text. kNotAFile, kLinkOut, kNotAFolder and kFolderInUse only set why and break out
// to the closing "is in the way" sentence, whose advice depends on mayMove. Every other kind
// returns a complete text from inside the switch, and kNone returns inFailure alone.
QString saveObstacleText(const QString &inFailure, const KySaveObstacle &inObstacle)
{
    QString why;
    switch (inObstacle.kind()) {
    case KySaveObstacle::kNotAFile:
        why = QCoreApplication::translate("TeskWindow", "it is not a regular file");
        break;
    case KySaveObstacle::kLinkOut:
        why = QCoreApplication::translate("TeskWindow", "it is a link to a file outside the folder");
        break;
    case KySaveObstacle::kNotAFolder:
        why = QCoreApplication::translate("TeskWindow", "it is not a folder");
        break;
    case KySaveObstacle::kFolderInUse:
        // For a folder in use, holding() says what the folder holds: nothing (owned by some
        // account), contents that cannot be inspected, or files.
        switch (inObstacle.holding()) {
        case KySaveObstacle::kHoldsNothing:
            why = QCoreApplication::translate("TeskWindow", "it is an empty folder of %1, which the save may not remove")
                      .arg(accountPhrase(inObstacle.account()));
            break;
        case KySaveObstacle::kNotKnown:
            why = QCoreApplication::translate("TeskWindow", "it is a folder that cannot be looked into here, which the "
                                                            "save may not remove");
            break;
        case KySaveObstacle::kHoldsFiles:
            // content() here is a file name shown in quotes; an empty one gives the general
            // sentence instead.
            why = inObstacle.content().isEmpty()
                      ? QCoreApplication::translate("TeskWindow", "it holds files the save may not remove")
                      : QCoreApplication::translate("TeskWindow", "it holds \"%1\", which the save may not remove")
                            .arg(inObstacle.content());
            break;
        }
        break;
    case KySaveObstacle::kFolderMoved:
        return inFailure + QLatin1Char(' ')
               + QCoreApplication::translate("TeskWindow",
                                             "The folder \"%1\" was moved or replaced while it was being saved, so nothing "
                                             "was saved into it. Please open the capture where it is now, or use Save As.")
                     .arg(inObstacle.name());
    case KySaveObstacle::kFolderTaken:
        return inFailure + QLatin1Char(' ')
               + QCoreApplication::translate("TeskWindow",
                                             "A folder named \"%1\" was made meanwhile, so nothing was saved into it. "
                                             "Please use Save As again and choose another name.")
                     .arg(inObstacle.name());
    // For this kind content() carries the owner's account name, not a file name, and passes
    // through accountPhrase, so an empty account still reads as a sentence.
    case KySaveObstacle::kOthersEntry:
        return inFailure + QLatin1Char(' ')
               + QCoreApplication::translate("TeskWindow",
                                             "\"%1\" belongs to %2, and in this shared folder only its owner may replace "
                                             "or remove it, so nothing was changed. To keep the analysis, please use Save "
                                             "As to save it into a new folder.")
                     .arg(inObstacle.name(), accountPhrase(inObstacle.content()));
    case KySaveObstacle::kAccountNotShown:
        return inFailure + QLatin1Char(' ')
               + QCoreApplication::translate("TeskWindow",
                                             "\"%1\" is in a shared folder where only a file's owner may replace or "
                                             "remove it, and this program runs under an account the system does not show "
                                             "here, so it cannot tell whose the files are. Nothing was changed. To keep "
                                             "the analysis, please use Save As to save it into a new folder.")
                     .arg(inObstacle.name());
    // As with kOthersEntry, content() is the owner's account here.
    case KySaveObstacle::kReadOnlyFile:
        return inFailure + QLatin1Char(' ')
               + QCoreApplication::translate("TeskWindow",
                                             "\"%1\" belongs to %2 and is read-only for this account, so the save may "
                                             "not replace it. To keep the analysis, please use Save As to save it into a "
                                             "new folder.")
                     .arg(inObstacle.name(), accountPhrase(inObstacle.content()));
    // The reason is the system's text for error(), through systemReason.
    case KySaveObstacle::kNotReplaceable:
        return inFailure + QLatin1Char(' ')
               + QCoreApplication::translate("TeskWindow",
                                             "\"%1\" could not be replaced: %2. To keep the analysis, please use Save "
                                             "As to save it into a new folder.")
                     .arg(inObstacle.name(), systemReason(inObstacle.error()));
    case KySaveObstacle::kNotRemovable:
        return inFailure + QLatin1Char(' ')
               + QCoreApplication::translate("TeskWindow",
                                             "\"%1\" could not be removed: %2. To keep the analysis, please use Save "
                                             "As to save it into a new folder.")
                     .arg(inObstacle.name(), systemReason(inObstacle.error()));
    // This is the only kind whose name() is converted to native separators. The reason goes
    // through readFailureText, which covers an error of 0 and open-file exhaustion with their own
    // phrases.
    case KySaveObstacle::kNotReadable:
        return inFailure + QLatin1Char(' ')
               + QCoreApplication::translate("TeskWindow",
                                             "\"%1\" could not be read: %2, so whose the files in this shared folder "
                                             "are cannot be told. Nothing was changed. Please close other windows or "
                                             "programs, then save again.")
                     .arg(QDir::toNativeSeparators(inObstacle.name()), readFailureText(inObstacle.error()));
    case KySaveObstacle::kNone:
        return inFailure;
    }
    // Asked only of an account that may do it: in a shared folder, only an entry's owner may.
    if (!inObstacle.mayMove())
        return inFailure + QLatin1Char(' ')
               + QCoreApplication::translate("TeskWindow",
                                             "\"%1\" is in the way: %2. This account may not move it out of this "
                                             "folder, so to keep the analysis, please use Save As to save it into a new "
                                             "folder.")
                     .arg(inObstacle.name(), why);
    // Reached only by the four why-setting kinds when the account may move the entry: kNotAFolder
    // gives inFailure + " \"X\" is in the way: it is not a folder. Please move or rename it."
    return inFailure + QLatin1Char(' ')
           + QCoreApplication::translate("TeskWindow", "\"%1\" is in the way: %2. Please move or rename it.")
                 .arg(inObstacle.name(), why);
}

// Each kind maps to a lowercase phrase that callers place after "could not be completed: " and
// before their full stop. The entry is converted to native separators once, at the start. kNone
// leaves the switch and returns an empty string, which callers test to choose a shorter sentence.
QString unfinishedSaveFindingText(const KyCaptureSave::Finding &inFinding)
{
    const QString entry = QDir::toNativeSeparators(inFinding.entry);
    switch (inFinding.kind) {
    case KyCaptureSave::Finding::kLockUnavailable:
        // Only open-file exhaustion gets a reason here, the one cause the user can clear by
        // closing windows; any other error gives the general lock-file phrase.
        return inFinding.error == EMFILE || inFinding.error == ENFILE
                   ? QCoreApplication::translate("TeskWindow", "its lock %1 could not be taken: %2")
                         .arg(entry, readFailureText(inFinding.error))
                   : QCoreApplication::translate("TeskWindow", "its lock file %1 cannot be used").arg(entry);
    case KyCaptureSave::Finding::kForeignJournal:
        return QCoreApplication::translate("TeskWindow", "\"%1\" is not a journal this program wrote for it").arg(entry);
    case KyCaptureSave::Finding::kStagedFileAltered:
        return QCoreApplication::translate("TeskWindow", "the saved file \"%1\" is gone or was altered").arg(entry);
    case KyCaptureSave::Finding::kStagedFileLinked:
        return QCoreApplication::translate("TeskWindow", "the saved file \"%1\" has a second name elsewhere, so its "
                                                         "content is not the save's alone").arg(entry);
    case KyCaptureSave::Finding::kCannotBeRead:
        return QCoreApplication::translate("TeskWindow", "\"%1\" could not be read: %2").arg(entry, readFailureText(inFinding.error));
    case KyCaptureSave::Finding::kRefusedRename:
        // refusedText appends the system's reason only when the finding carries a nonzero error.
        return refusedText(QCoreApplication::translate("TeskWindow", "\"%1\" could not be replaced").arg(entry),
                           inFinding.error);
    case KyCaptureSave::Finding::kRefusedRemoval:
        return refusedText(QCoreApplication::translate("TeskWindow", "\"%1\" could not be removed").arg(entry),
                           inFinding.error);
    // unfinishedSaveText sends this kind to anotherAccountsSaveText, so this phrase is not used
    // there; takenBackSaveText can still reach it.
    case KyCaptureSave::Finding::kAnotherAccountsSave:
        return QCoreApplication::translate("TeskWindow", "\"%1\" holds an unfinished save of %2")
            .arg(entry, accountPhrase(inFinding.account));
    case KyCaptureSave::Finding::kOthersEntry:
        return QCoreApplication::translate("TeskWindow", "\"%1\" belongs to %2, and in this shared folder only its "
                                                         "owner may replace or remove it")
            .arg(entry, accountPhrase(inFinding.account));
    case KyCaptureSave::Finding::kAccountNotShown:
        return QCoreApplication::translate("TeskWindow", "\"%1\" is in a shared folder where only a file's owner may "
                                                         "replace or remove it, and this program runs under an account "
                                                         "the system does not show here, so whose it is cannot be told")
            .arg(entry);
    case KyCaptureSave::Finding::kNone:
        break;
    }
    return QString();
}

namespace {

// Whether some of the capture's files are already the cut-off save's.
QString progressText(const KyCaptureSave::Finding &inFinding)
{
    // progressKnown is tested first, so an unknown progress wins over partlyDone. Of the other two
    // cases, partlyDone warns that the files may be of mixed ages.
    if (!inFinding.progressKnown)
        return QCoreApplication::translate("TeskWindow", "Whether some of its files are already that save's cannot be told.");
    return inFinding.partlyDone
               ? QCoreApplication::translate("TeskWindow", "Some of its files may be older than others.")
               : QCoreApplication::translate("TeskWindow", "None of its files is that save's yet.");
}

// Whether some of the capture's files are already a save's that is not this account's to finish.
QString othersProgressText(const KyCaptureSave::Finding &inFinding)
{
    // The same three-way test as progressText, worded about the capture's files as against another
    // account's save.
    if (!inFinding.progressKnown)
        return QCoreApplication::translate("TeskWindow",
                                           "What it holds cannot be read here, so whether some of the capture's files "
                                           "are already that save's is not known.");
    if (inFinding.partlyDone)
        return QCoreApplication::translate("TeskWindow",
                                           "Some of the capture's files are already that save's and others are not, so "
                                           "they may not belong together.");
    return QCoreApplication::translate("TeskWindow", "The capture's files are as they were.");
}

// A save whose account is not shown, opened where this program's own account is not shown either
// (a sandbox that runs its user as "nobody"): it may be the opening account's own, which only that
// account's open outside such a sandbox can tell and finish.
QString whoseNotKnownText(const KyCaptureSave::Finding &inFinding)
{
    // The text opens with the staging entry and a progress sentence, then closes with one of two
    // sentences.
    QString text = QCoreApplication::translate("TeskWindow",
                                               "The capture holds an unfinished save in \"%1\". This program runs "
                                               "under an account the system does not show here (in a sandbox, say), "
                                               "so it cannot tell whose the save is, and it was left as it is.")
                       .arg(QDir::toNativeSeparators(inFinding.entry))
                   + QLatin1Char(' ') + othersProgressText(inFinding) + QLatin1Char(' ');
    // Only kCanFinish gives a definite closing; kCannotFinish and kNotKnown both end with the "not
    // known" sentence.
    if (inFinding.accountFinishes == KyCaptureSave::Finding::kCanFinish)
        return text
               + QCoreApplication::translate("TeskWindow",
                                             "The save is finished when the account that made it opens the capture "
                                             "outside such a sandbox, as far as the system lets that account change "
                                             "its files.");
    return text
           + QCoreApplication::translate("TeskWindow",
                                         "Whether the account that made it can finish it, when it opens the capture "
                                         "outside such a sandbox, is not known here.");
}

// The same for another account's save, and whether that account could finish it.
QString anotherAccountsSaveText(const KyCaptureSave::Finding &inFinding)
{
    // This program's own account not shown either: the save may be its own as well as another's.
    if (inFinding.whoseNotKnown)
        return whoseNotKnownText(inFinding);
    using Finding = KyCaptureSave::Finding;
    // The staging folder's path, in native separators, for the opening sentence.
    const QString staging = QDir::toNativeSeparators(inFinding.entry);
    // The account named again once it was introduced.
    const QString who = inFinding.account.isEmpty() ? QCoreApplication::translate("TeskWindow", "that account")
                                                    : QStringLiteral("\"%1\"").arg(inFinding.account);
    // who is used mid-sentence and whoFirst at the start of one: an empty account gives "that
    // account" and "That account", while a named account such as lab gives "\"lab\"" for both.
    const QString whoFirst = inFinding.account.isEmpty() ? QCoreApplication::translate("TeskWindow", "That account") : who;
    // Every branch starts with this sentence, which names the account through accountPhrase and
    // the staging folder.
    QString text = QCoreApplication::translate("TeskWindow", "The capture holds an unfinished save of %1 in \"%2\".")
                       .arg(accountPhrase(inFinding.account), staging)
                   + QLatin1Char(' ');
    // Told to the one who could have carried it out: what stands in the way, and what the way out
    // leaves.
    if (inFinding.byAdministrator && inFinding.accountFinishes == Finding::kCannotFinish) {
        // When an administrator's open met a save its account could not have finished, this names
        // the entry that blocks it and that entry's owner.
        text += QCoreApplication::translate("TeskWindow",
                                            "It was left as it is, since %1 could not have made each of its changes "
                                            "itself:")
                    .arg(who)
                + QLatin1Char(' ')
                + QCoreApplication::translate("TeskWindow",
                                              "\"%1\" belongs to %2, and in this shared folder only a file's owner may "
                                              "replace or remove it.")
                      .arg(inFinding.inTheWay, accountPhrase(inFinding.inTheWayOwner));
    } else if (inFinding.byAdministrator) {
        // Carried out only where that account could have made each change: not known is not shown.
        text += QCoreApplication::translate("TeskWindow",
                                            "It was left as it is, since whether %1 could have made each of its "
                                            "changes itself is not known here.")
                    .arg(who);
        // A non-empty inTheWay in this branch names an entry whose state could not be checked,
        // which is why the outcome is not known.
        if (!inFinding.inTheWay.isEmpty())
            text += QLatin1Char(' ')
                    + QCoreApplication::translate("TeskWindow", "\"%1\" cannot be looked at here.")
                          .arg(inFinding.inTheWay);
    } else {
        // The case of an ordinary account opening another account's save: this states the rule for
        // who may finish it.
        text += QCoreApplication::translate("TeskWindow",
                                            "A save is finished only by its own account, or by an administrator where "
                                            "that account could have made each of its changes itself, so it was left "
                                            "as it is.");
    }
    // All three branches above get the progress sentence before the closing advice.
    text += QLatin1Char(' ') + othersProgressText(inFinding) + QLatin1Char(' ');
    // An administrator's text always ends with the removal advice, whatever accountFinishes says.
    if (inFinding.byAdministrator)
        return text + QCoreApplication::translate("TeskWindow", "Removing that folder keeps the capture as it is now.");
    // Without an administrator the ending depends on accountFinishes; kNotKnown breaks out to the
    // final "not known" sentence.
    switch (inFinding.accountFinishes) {
    case Finding::kCanFinish:
        return text
               + QCoreApplication::translate("TeskWindow",
                                             "The save is finished when %1 opens the capture, as far as the system "
                                             "lets that account change its files.")
                     .arg(who);
    case Finding::kCannotFinish:
        // Nobody's open finishes it, an administrator's neither: only its removal is left.
        text += QCoreApplication::translate("TeskWindow",
                                            "%1 cannot finish it either: in this shared folder only a file's owner may "
                                            "replace it, and \"%2\" belongs to %3.")
                    .arg(whoFirst, inFinding.inTheWay, accountPhrase(inFinding.inTheWayOwner))
                + QLatin1Char(' ');
        // openerMayRemove chooses whether this account may remove the staging folder itself or
        // must ask the save's account or an administrator.
        if (inFinding.openerMayRemove)
            return text + QCoreApplication::translate("TeskWindow", "Removing that folder keeps the capture as it is now, "
                                                                    "and this account may remove it.");
        return text + QCoreApplication::translate("TeskWindow", "Removing that folder keeps the capture as it is now: "
                                                                "please ask %1 or an administrator to remove it.")
                          .arg(who);
    case Finding::kNotKnown:
        break;
    }
    return text + QCoreApplication::translate("TeskWindow", "Whether %1 can finish it is not known here.").arg(who);
}

} // namespace

// The first part is either the other-account text or a cut-off sentence plus a progress sentence.
// Then comes a sentence whose wording depends on inOnOpen: "cannot be saved" at open, "is not
// saved" otherwise. The Save As advice follows on its own line.
QString unfinishedSaveText(const KyCaptureSave::Finding &inFinding, bool inOnOpen)
{
    QString text;
    if (inFinding.kind == KyCaptureSave::Finding::kAnotherAccountsSave) {
        // Nothing of it was carried out by this open; what an earlier part of it put in place stays.
        text = anotherAccountsSaveText(inFinding);
    } else {
        const QString found = unfinishedSaveFindingText(inFinding);
        // An empty finding phrase (kind kNone) gives the sentence without the colon. Otherwise a
        // kRefusedRemoval finding with error 0 gives "...could not be completed: \"E\" could not
        // be removed."
        text = (found.isEmpty() ? QCoreApplication::translate(
                                      "TeskWindow", "The capture holds a save that was cut off and could not be completed.")
                                : QCoreApplication::translate("TeskWindow",
                                                              "The capture holds a save that was cut off and could not "
                                                              "be completed: %1.")
                                      .arg(found))
               + QLatin1Char(' ') + progressText(inFinding);
    }
    // Files that may not belong together are never saved back as one capture.
    const QString notSaved =
        inOnOpen ? QCoreApplication::translate("TeskWindow",
                                               "While that save is there, the capture cannot be saved into its own folder.")
                 : QCoreApplication::translate("TeskWindow",
                                               "While that save is there, the capture is not saved into its own folder.");
    // The newline sets the Save As advice apart as its own line.
    return text + QLatin1Char(' ') + notSaved + QLatin1Char('\n')
           + QCoreApplication::translate("TeskWindow",
                                         "To keep the analysis, please use Save As to save it into a new folder.");
}

// Uses the same finding phrase as unfinishedSaveText but adds no progress sentence. Its closing
// sentence states that none of the files was in place and that the capture is as it was before
// that save.
QString takenBackSaveText(const KyCaptureSave::Finding &inFinding)
{
    const QString found = unfinishedSaveFindingText(inFinding);
    const QString refused =
        found.isEmpty()
            ? QCoreApplication::translate("TeskWindow", "The capture's last save was cut off and could not be finished.")
            : QCoreApplication::translate("TeskWindow", "The capture's last save was cut off and could not be finished: %1.")
                  .arg(found);
    return refused + QLatin1Char(' ')
           + QCoreApplication::translate("TeskWindow",
                                         "None of its files was in place yet, so it was taken back: the capture is as "
                                         "it was before that save.");
}

// inName is quoted exactly as given, with no separator conversion, since it is a single name and
// not a path.
QString reservedNameText(const QString &inName)
{
    return QCoreApplication::translate("TeskWindow",
                                       "The name \"%1\" is reserved for saves in progress. Please choose another name.")
        .arg(inName);
}
