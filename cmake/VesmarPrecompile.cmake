# Precompiled headers. Most of a translation unit's compile time here is spent parsing the
# same Qt headers again (a 100-line core file spends four fifths of its time in the parser),
# so each library precompiles the Qt and standard headers its files share, and the test
# programs of one folder share one precompiled header between them.
#
# Only system headers go in: a project header in a precompiled header would rebuild every
# file of the target whenever it changes. -DVESMAR_PCH=OFF builds without them, which shows
# a file that forgot an include the precompiled header happened to supply.
#
# Off by default: gcc never writes the same precompiled header twice, so every file that
# uses one misses ccache in another checkout (a fresh clone, a worktree) and after every
# reconfiguration. A cold build gains about a fifth with them; a build that finds its
# objects in the cache gains far more without them. -DVESMAR_PCH=ON turns them on.
option(VESMAR_PCH "Use precompiled headers for the libraries and test programs" OFF)

# Headers every layer above the simulator uses; the lists below add what their files share.
set(VESMAR_PCH_CORE
  <functional> <memory> <optional>
  <QByteArray> <QDir> <QFile> <QFileInfo> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject>
  <QJsonValue> <QList> <QObject> <QPointer> <QString> <QStringList> <QCoroTask>)
set(VESMAR_PCH_APP ${VESMAR_PCH_CORE} <QTimer> <QCoroTimer>)
set(VESMAR_PCH_GUI ${VESMAR_PCH_APP}
  <QWidget> <QVBoxLayout> <QHBoxLayout> <QLabel> <QScrollArea> <QLineEdit> <QPainter>
  <QCheckBox> <QToolButton> <QEvent>)
# The simulator shares no code with the console and does not link QCoro.
set(VESMAR_PCH_SIM
  <functional> <memory> <optional>
  <QByteArray> <QFile> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject> <QObject> <QString>
  <QStringList> <QUrl>)
# <QtTest> alone pulls in the whole of QtCore.
set(VESMAR_PCH_TEST_BASE
  <functional> <memory> <optional>
  <QtTest> <QSignalSpy> <QJsonArray> <QJsonDocument> <QJsonObject> <QTemporaryDir> <QProcess>)
set(VESMAR_PCH_TEST ${VESMAR_PCH_TEST_BASE} <QCoroTask>)
set(VESMAR_PCH_TEST_GUI ${VESMAR_PCH_TEST}
  <QApplication> <QCheckBox> <QLabel> <QLineEdit> <QListWidget> <QPlainTextEdit> <QScrollArea>
  <QToolButton> <QVBoxLayout>)

# ccache caches compilations that use a precompiled header only with these settings (see
# "Precompiled headers" in ccache(1)); they are set here for this build's compilations
# alone, added to whatever sloppiness the user's configuration already has. A cache hit
# hashes the precompiled header (some 200 MB) again for every file; the inode cache keeps
# that hash, so that a warm build costs as little as it did without precompiled headers.
if(VESMAR_PCH AND CCACHE_PROGRAM)
  execute_process(COMMAND "${CCACHE_PROGRAM}" --get-config sloppiness
                  OUTPUT_VARIABLE vesmar_sloppiness OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  string(REPLACE " " "," vesmar_sloppiness "${vesmar_sloppiness}")
  list(APPEND vesmar_sloppiness pch_defines time_macros)
  list(REMOVE_ITEM vesmar_sloppiness "")
  list(REMOVE_DUPLICATES vesmar_sloppiness)
  list(JOIN vesmar_sloppiness "," vesmar_sloppiness)
  find_program(VESMAR_ENV env REQUIRED)
  set(CMAKE_CXX_COMPILER_LAUNCHER "${VESMAR_ENV}" "CCACHE_SLOPPINESS=${vesmar_sloppiness}"
      "CCACHE_INODECACHE=true" ${VESMAR_CCACHE_PLACE} "${CCACHE_PROGRAM}")
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-fpch-preprocess)
  elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
  endif()
endif()

# vesmar_precompile(<target> <list variable>): precompiles the headers of the list for the
# target.
function(vesmar_precompile target list)
  if(VESMAR_PCH)
    target_precompile_headers(${target} PRIVATE ${${list}})
  endif()
endfunction()

# vesmar_precompile_shared(<target> <list variable> <key>): the first target with a given key
# precompiles the headers; later ones reuse its precompiled header. The key must tell apart
# targets whose compile definitions differ (the test programs' QT_TESTCASE_* name their
# folder), since a precompiled header built with other definitions is refused.
function(vesmar_precompile_shared target list key)
  if(NOT VESMAR_PCH)
    return()
  endif()
  string(MD5 key "${key}")
  get_property(owner GLOBAL PROPERTY VESMAR_PCH_OWNER_${key})
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  else()
    target_precompile_headers(${target} PRIVATE ${${list}})
    set_property(GLOBAL PROPERTY VESMAR_PCH_OWNER_${key} ${target})
  endif()
endfunction()
