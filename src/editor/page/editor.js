// The glyph editor's page. It asks ptntool's server for the file's glyphs,
// keeps every change here until Save, and sends the whole glyph set back.
// Glyphs are Uint8Arrays of size * size pixels, 1 for ink, row by row.
'use strict';

// ---- Texts ----

const texts = {
  en: {
    save: 'Save', saveTip: 'Write the file (Ctrl+S)', reload: 'Reload', reloadTip: 'Read the file again from disk',
    quit: 'Quit', quitTip: 'End the editor', lead: 'Lead byte', prevLead: 'Previous lead byte',
    nextLead: 'Next lead byte', jump: 'Go', jumpHint: 'FA40', onlyGlyphs: 'Only codes that hold a glyph',
    legendGlyph: 'glyph', legendFree: 'free user-defined code', legendStd: 'standard code',
    legendChanged: 'not saved', pen: 'Pen', eraser: 'Eraser', line: 'Line',
    penTip: 'Draw (P); the right button erases', eraserTip: 'Erase (E)', lineTip: 'Straight lines (L)',
    undo: 'Undo', redo: 'Redo', undoTip: 'Undo (Ctrl+Z)', redoTip: 'Redo (Ctrl+Y)', clear: 'Clear',
    invert: 'Invert', flipH: 'Flip \u2194', flipV: 'Flip \u2195', shiftLeft: 'Shift left (\u2190)',
    shiftUp: 'Shift up (\u2191)', shiftDown: 'Shift down (\u2193)', shiftRight: 'Shift right (\u2192)',
    copy: 'Copy', paste: 'Paste', add: 'Add', addTip: 'Add a blank glyph at this free code',
    delete: 'Delete', deleteTip: 'Delete this glyph',
    hint: 'Drag to draw; the right button erases. Arrow keys shift, Ctrl+Z undoes, Ctrl+Y redoes, Ctrl+C and Ctrl+V copy and paste, Ctrl+S saves.',
    preview: 'Preview', realSize: 'Real size', fromFont: 'Start from a font',
    fontFile: 'Font file on this machine', fontChar: 'Character', fontCharHint: '\u4e1f or U+E000',
    fontLoad: 'Load into the editor', fileHead: 'File', reloadDiscard: 'Reload from disk',
    keepEditing: 'Keep editing', endedTitle: 'The editor has stopped', endedText: 'You can close this tab.',
    glyphs: n => n === 1 ? '1 glyph' : n + ' glyphs',
    unsaved: n => n === 1 ? '1 glyph not saved' : n + ' glyphs not saved',
    facts: (kind, size, n) => kind + ' \u00b7 ' + size + '\u00d7' + size + ' \u00b7 ' + texts.en.glyphs(n),
    factKind: 'Kind', factSize: 'Glyph size', factCount: 'Glyphs', factName: 'Font name', factPath: 'Path',
    stateGlyph: 'glyph', stateFree: 'free code: draw or Add to make a glyph',
    stateStd: 'standard Big5 code, no glyph: draw or Add to make one',
    loading: 'Reading the file\u2026', loaded: n => 'Read ' + texts.en.glyphs(n) + '.',
    saving: 'Saving\u2026', saved: n => 'Saved ' + texts.en.glyphs(n) + '.',
    saveRefused: 'The save was refused', changedTitle: 'The file changed on disk',
    changedText: 'Your changes are still here. Reload the file to see what is on disk now and drop them, reload it and put your changes over it, or keep editing.',
    reasons: {
      changed: 'another program changed the file on disk since this page read it',
      stale: 'the file was saved from another page since this one read it',
      in_use: 'another run is working on the file; save again when it has finished',
      unsynced: 'But the system could not flush its folder to disk: a crash before it does may bring the old file back.',
      unreadable: d => 'the file cannot be read: ' + sys(d),
      not_regular: 'the file is not a regular file',
      not_pattern: 'the file is no longer a CWIN or CMEX pattern file',
      damaged: 'the file\u2019s head or records are damaged; \u2018ptntool check\u2019 tells what is wrong',
      shared_code: d => 'code ' + d.code + ' is held by two records; \u2018ptntool check\u2019 tells more',
      foreign: d => 'code ' + d.code + ' lies outside the user-defined areas',
      bad_request: 'the page sent a request that the server does not take',
      too_many: d => 'a pattern file holds at most ' + d.most + ' glyphs',
      not_big5: d => '\u2018' + d.code + '\u2019 is not a Big5 code',
      not_for_cmex: d => 'a CMEX file holds only user-defined codes, not ' + d.code,
      twice: d => 'code ' + d.code + ' is given twice',
      bad_ink: d => 'the glyph of ' + d.code + ' is not of the file\u2019s glyph size',
      top_row: d => 'the glyph of ' + d.code + ' has ink in the top row, which a CMEX file of size 16 does not store',
      bad_glyphs: 'the glyphs do not fit the file',
      write_error: d => 'the file could not be written, and is as it was: ' + sys(d),
      need_font: 'give a font file and a character',
      bad_char: 'not one character or U+XXXX',
      font_unreadable: d => 'the font file cannot be read: ' + sys(d),
      not_a_font: 'not a font that FreeType can open',
      font_cut_short: 'the font file is cut short',
      font_damaged: 'the font is damaged: this glyph cannot be read',
      no_unicode_map: 'the font has no Unicode character map',
      no_size: 'the font has no bitmaps of this size and no outlines',
      no_face: d => 'the font has ' + d.faces + (d.faces === 1 ? ' face' : ' faces') + ', numbered from 0',
      cannot_import: 'the font cannot be imported at this size',
      too_large: 'the glyph is larger than the cell',
      outside: 'the glyph has ink outside the cell',
      lost_row: 'ink in the top row, which a CMEX file of size 16 does not store',
      no_glyph: 'the font has no glyph of this character',
      too_large_body: 'the request is larger than the server takes',
      server_failed: 'the request failed inside the server',
    },
    errnos: {},
    reloadConfirm: 'Reloading drops the changes that are not saved. Reload?',
    quitConfirm: 'Some changes are not saved. Quit all the same?',
    notCode: t => '\u201c' + t + '\u201d is not a code of this file',
    copied: c => 'Copied ' + c + '.', pasted: c => 'Pasted into ' + c + '.', nothingCopied: 'Nothing copied yet.',
    importing: 'Reading the font\u2026', imported: (cp, c) => cp + ' of the font is now the glyph of ' + c + '.',
    needFont: 'Give a font file and a character.', failed: 'Failed', offline: 'The editor\u2019s server does not answer.',
    undone: 'Undone.', redone: 'Redone.', nothingUndo: 'Nothing to undo.', nothingRedo: 'Nothing to redo.',
    deleted: c => 'Deleted the glyph of ' + c + '.', added: c => 'Added a glyph at ' + c + '.',
    topRowNote: 'The grey top row is not stored in a CMEX file of size 16.',
    topRowRefused: 'A CMEX file of size 16 does not store the top row: no ink goes there.',
    changedGlyph: c => 'Changed the glyph of ' + c + ' (not saved yet).',
    reloadKeep: 'Reload and keep my changes',
    kept: n => 'Read the file as it is now; ' + (n === 1 ? '1 glyph' : n + ' glyphs') + ' of this page put over it, not saved yet.',
    fontFace: 'Face',
  },
  zh: {
    save: '\u5132\u5b58', saveTip: '\u5beb\u5165\u6a94\u6848 (Ctrl+S)', reload: '\u91cd\u65b0\u8f09\u5165',
    reloadTip: '\u5f9e\u78c1\u789f\u91cd\u65b0\u8b80\u53d6\u6a94\u6848', quit: '\u7d50\u675f', quitTip: '\u7d50\u675f\u7de8\u8f2f\u5668',
    lead: '\u9996\u4f4d\u5143\u7d44', prevLead: '\u4e0a\u4e00\u500b\u9996\u4f4d\u5143\u7d44', nextLead: '\u4e0b\u4e00\u500b\u9996\u4f4d\u5143\u7d44',
    jump: '\u524d\u5f80', jumpHint: 'FA40', onlyGlyphs: '\u53ea\u986f\u793a\u6709\u5b57\u5f62\u7684\u5167\u78bc',
    legendGlyph: '\u5b57\u5f62', legendFree: '\u7a7a\u7684\u9020\u5b57\u5167\u78bc', legendStd: '\u6a19\u6e96\u5167\u78bc',
    legendChanged: '\u672a\u5132\u5b58', pen: '\u756b\u7b46', eraser: '\u6a61\u76ae\u64e6', line: '\u76f4\u7dda',
    penTip: '\u7e6a\u88fd (P)\uff1b\u53f3\u9375\u64e6\u9664', eraserTip: '\u64e6\u9664 (E)', lineTip: '\u756b\u76f4\u7dda (L)',
    undo: '\u5fa9\u539f', redo: '\u91cd\u505a', undoTip: '\u5fa9\u539f (Ctrl+Z)', redoTip: '\u91cd\u505a (Ctrl+Y)',
    clear: '\u6e05\u9664', invert: '\u53cd\u76f8', flipH: '\u5de6\u53f3\u7ffb\u8f49', flipV: '\u4e0a\u4e0b\u7ffb\u8f49',
    shiftLeft: '\u5de6\u79fb (\u2190)', shiftUp: '\u4e0a\u79fb (\u2191)', shiftDown: '\u4e0b\u79fb (\u2193)', shiftRight: '\u53f3\u79fb (\u2192)',
    copy: '\u8907\u88fd', paste: '\u8cbc\u4e0a', add: '\u65b0\u589e', addTip: '\u5728\u9019\u500b\u7a7a\u5167\u78bc\u65b0\u589e\u7a7a\u767d\u5b57\u5f62',
    delete: '\u522a\u9664', deleteTip: '\u522a\u9664\u9019\u500b\u5b57\u5f62',
    hint: '\u62d6\u66f3\u7e6a\u88fd\uff0c\u53f3\u9375\u64e6\u9664\u3002\u65b9\u5411\u9375\u5e73\u79fb\uff0cCtrl+Z \u5fa9\u539f\uff0cCtrl+Y \u91cd\u505a\uff0cCtrl+C\u3001Ctrl+V \u8907\u88fd\u8cbc\u4e0a\uff0cCtrl+S \u5132\u5b58\u3002',
    preview: '\u9810\u89bd', realSize: '\u5be6\u969b\u5927\u5c0f', fromFont: '\u5f9e\u5b57\u578b\u958b\u59cb',
    fontFile: '\u672c\u6a5f\u7684\u5b57\u578b\u6a94', fontChar: '\u5b57\u5143', fontCharHint: '\u4e1f \u6216 U+E000',
    fontLoad: '\u8f09\u5165\u7de8\u8f2f\u5340', fileHead: '\u6a94\u6848', reloadDiscard: '\u5f9e\u78c1\u789f\u91cd\u65b0\u8f09\u5165',
    keepEditing: '\u7e7c\u7e8c\u7de8\u8f2f', endedTitle: '\u7de8\u8f2f\u5668\u5df2\u7d50\u675f', endedText: '\u53ef\u4ee5\u95dc\u9589\u9019\u500b\u5206\u9801\u3002',
    glyphs: n => n + ' \u500b\u5b57\u5f62',
    unsaved: n => n + ' \u500b\u5b57\u5f62\u672a\u5132\u5b58',
    facts: (kind, size, n) => kind + ' \u00b7 ' + size + '\u00d7' + size + ' \u00b7 ' + n + ' \u500b\u5b57\u5f62',
    factKind: '\u683c\u5f0f', factSize: '\u5b57\u5f62\u5927\u5c0f', factCount: '\u5b57\u5f62\u6578', factName: '\u5b57\u578b\u540d\u7a31', factPath: '\u8def\u5f91',
    stateGlyph: '\u5b57\u5f62', stateFree: '\u7a7a\u7684\u5167\u78bc\uff1a\u7e6a\u88fd\u6216\u6309\u300c\u65b0\u589e\u300d\u5efa\u7acb\u5b57\u5f62',
    stateStd: '\u6a19\u6e96 Big5 \u5167\u78bc\uff0c\u6c92\u6709\u5b57\u5f62\uff1a\u7e6a\u88fd\u6216\u6309\u300c\u65b0\u589e\u300d\u5efa\u7acb',
    loading: '\u6b63\u5728\u8b80\u53d6\u6a94\u6848\u2026', loaded: n => '\u5df2\u8b80\u53d6 ' + n + ' \u500b\u5b57\u5f62\u3002',
    saving: '\u6b63\u5728\u5132\u5b58\u2026', saved: n => '\u5df2\u5132\u5b58 ' + n + ' \u500b\u5b57\u5f62\u3002',
    saveRefused: '\u5132\u5b58\u88ab\u62d2\u7d55', changedTitle: '\u6a94\u6848\u5728\u78c1\u789f\u4e0a\u5df2\u8b8a\u66f4',
    changedText: '\u60a8\u7684\u4fee\u6539\u4ecd\u4fdd\u7559\u5728\u9019\u88e1\u3002\u53ef\u91cd\u65b0\u8f09\u5165\u6a94\u6848\u67e5\u770b\u78c1\u789f\u4e0a\u7684\u5167\u5bb9\u4e26\u6368\u68c4\u4fee\u6539\uff0c\u6216\u91cd\u65b0\u8f09\u5165\u4e26\u5c07\u4fee\u6539\u5957\u7528\u5176\u4e0a\uff0c\u6216\u7e7c\u7e8c\u7de8\u8f2f\u3002',
    reasons: {
      changed: '\u9019\u500b\u9801\u9762\u8b80\u53d6\u4e4b\u5f8c\uff0c\u6a94\u6848\u5df2\u88ab\u5176\u4ed6\u7a0b\u5f0f\u8b8a\u66f4',
      stale: '\u9019\u500b\u9801\u9762\u8b80\u53d6\u4e4b\u5f8c\uff0c\u6a94\u6848\u5df2\u5f9e\u53e6\u4e00\u500b\u9801\u9762\u5132\u5b58',
      in_use: '\u53e6\u4e00\u500b\u7a0b\u5f0f\u6b63\u5728\u8655\u7406\u9019\u500b\u6a94\u6848\uff0c\u8acb\u7b49\u5b83\u5b8c\u6210\u5f8c\u518d\u5132\u5b58',
      unsynced: '\u4f46\u7cfb\u7d71\u7121\u6cd5\u5c07\u6a94\u6848\u6240\u5728\u7684\u8cc7\u6599\u593e\u5beb\u5165\u78c1\u789f\uff1a\u82e5\u5728\u5beb\u5165\u4e4b\u524d\u7576\u6a5f\uff0c\u820a\u6a94\u6848\u53ef\u80fd\u6703\u56de\u4f86\u3002',
      unreadable: d => '\u7121\u6cd5\u8b80\u53d6\u6a94\u6848\uff1a' + sys(d),
      not_regular: '\u9019\u4e0d\u662f\u4e00\u822c\u6a94\u6848',
      not_pattern: '\u9019\u500b\u6a94\u6848\u5df2\u4e0d\u662f CWIN \u6216 CMEX \u9020\u5b57\u6a94',
      damaged: '\u6a94\u6848\u7684\u6a94\u982d\u6216\u8a18\u9304\u5df2\u640d\u58de\uff1b\u53ef\u7528\u300cptntool check\u300d\u67e5\u770b\u539f\u56e0',
      shared_code: d => '\u5167\u78bc ' + d.code + ' \u7531\u5169\u7b46\u8a18\u9304\u5171\u7528\uff1b\u53ef\u7528\u300cptntool check\u300d\u67e5\u770b\u8a73\u60c5',
      foreign: d => '\u5167\u78bc ' + d.code + ' \u4e0d\u5728\u9020\u5b57\u5340\u5167',
      bad_request: '\u9801\u9762\u9001\u51fa\u4e86\u4f3a\u670d\u5668\u4e0d\u63a5\u53d7\u7684\u8981\u6c42',
      too_many: d => '\u9020\u5b57\u6a94\u6700\u591a\u53ea\u80fd\u5b58\u653e ' + d.most + ' \u500b\u5b57\u5f62',
      not_big5: d => '\u300c' + d.code + '\u300d\u4e0d\u662f Big5 \u5167\u78bc',
      not_for_cmex: d => 'CMEX \u9020\u5b57\u6a94\u53ea\u5b58\u653e\u9020\u5b57\u5340\u5167\u78bc\uff0c\u4e0d\u80fd\u5b58\u653e ' + d.code,
      twice: d => '\u5167\u78bc ' + d.code + ' \u51fa\u73fe\u5169\u6b21',
      bad_ink: d => d.code + ' \u7684\u5b57\u5f62\u8207\u6a94\u6848\u7684\u5b57\u5f62\u5927\u5c0f\u4e0d\u7b26',
      top_row: d => d.code + ' \u7684\u5b57\u5f62\u9996\u5217\u6709\u7b46\u756b\uff0c\u800c 16 \u9ede CMEX \u9020\u5b57\u6a94\u4e0d\u5b58\u653e\u9996\u5217',
      bad_glyphs: '\u5b57\u5f62\u8207\u6a94\u6848\u4e0d\u7b26',
      write_error: d => '\u7121\u6cd5\u5beb\u5165\u6a94\u6848\uff0c\u6a94\u6848\u7dad\u6301\u539f\u72c0\uff1a' + sys(d),
      need_font: '\u8acb\u8f38\u5165\u5b57\u578b\u6a94\u8207\u5b57\u5143',
      bad_char: '\u4e0d\u662f\u55ae\u4e00\u5b57\u5143\u6216 U+XXXX',
      font_unreadable: d => '\u7121\u6cd5\u8b80\u53d6\u5b57\u578b\u6a94\uff1a' + sys(d),
      not_a_font: '\u4e0d\u662f FreeType \u80fd\u958b\u555f\u7684\u5b57\u578b\u6a94',
      font_cut_short: '\u5b57\u578b\u6a94\u4e0d\u5b8c\u6574',
      font_damaged: '\u5b57\u578b\u6a94\u5df2\u640d\u58de\uff1a\u7121\u6cd5\u8b80\u53d6\u9019\u500b\u5b57\u5f62',
      no_unicode_map: '\u5b57\u578b\u6c92\u6709 Unicode \u5b57\u5143\u5c0d\u61c9\u8868',
      no_size: '\u5b57\u578b\u6c92\u6709\u9019\u500b\u5927\u5c0f\u7684\u9ede\u9663\u5b57\u5f62\uff0c\u4e5f\u6c92\u6709\u5916\u6846',
      no_face: d => '\u5b57\u578b\u53ea\u6709 ' + d.faces + ' \u500b\u5b57\u9762\uff0c\u5f9e 0 \u8d77\u7b97',
      cannot_import: '\u7121\u6cd5\u4ee5\u9019\u500b\u5927\u5c0f\u532f\u5165\u9019\u500b\u5b57\u578b',
      too_large: '\u5b57\u5f62\u5927\u65bc\u5b57\u683c',
      outside: '\u5b57\u5f62\u6709\u7b46\u756b\u5728\u5b57\u683c\u4e4b\u5916',
      lost_row: '\u9996\u5217\u6709\u7b46\u756b\uff0c\u800c 16 \u9ede CMEX \u9020\u5b57\u6a94\u4e0d\u5b58\u653e\u9996\u5217',
      no_glyph: '\u5b57\u578b\u6c92\u6709\u9019\u500b\u5b57\u5143\u7684\u5b57\u5f62',
      too_large_body: '\u8981\u6c42\u8d85\u51fa\u4f3a\u670d\u5668\u63a5\u53d7\u7684\u5927\u5c0f',
      server_failed: '\u4f3a\u670d\u5668\u8655\u7406\u8981\u6c42\u6642\u5931\u6557',
    },
    errnos: {
      ENOENT: '\u6c92\u6709\u9019\u500b\u6a94\u6848\u6216\u76ee\u9304', EACCES: '\u6b0a\u9650\u4e0d\u8db3', EPERM: '\u4e0d\u5141\u8a31\u9019\u9805\u64cd\u4f5c', EISDIR: '\u9019\u662f\u4e00\u500b\u76ee\u9304',
      ENOTDIR: '\u8def\u5f91\u4e2d\u6709\u4e00\u90e8\u5206\u4e0d\u662f\u76ee\u9304', ELOOP: '\u7b26\u865f\u9023\u7d50\u5c64\u6578\u904e\u591a', ENAMETOOLONG: '\u6a94\u540d\u592a\u9577',
      ENOSPC: '\u78c1\u789f\u7a7a\u9593\u4e0d\u8db3', EROFS: '\u6a94\u6848\u7cfb\u7d71\u70ba\u552f\u8b80', EDQUOT: '\u8d85\u51fa\u78c1\u789f\u914d\u984d', EIO: '\u8f38\u5165\u8f38\u51fa\u932f\u8aa4',
      EFBIG: '\u6a94\u6848\u592a\u5927',
    },
    reloadConfirm: '\u91cd\u65b0\u8f09\u5165\u6703\u6368\u68c4\u672a\u5132\u5b58\u7684\u4fee\u6539\u3002\u8981\u91cd\u65b0\u8f09\u5165\u55ce\uff1f',
    quitConfirm: '\u6709\u4fee\u6539\u5c1a\u672a\u5132\u5b58\u3002\u4ecd\u8981\u7d50\u675f\u55ce\uff1f',
    notCode: t => '\u300c' + t + '\u300d\u4e0d\u662f\u9019\u500b\u6a94\u6848\u7684\u5167\u78bc',
    copied: c => '\u5df2\u8907\u88fd ' + c + '\u3002', pasted: c => '\u5df2\u8cbc\u4e0a\u5230 ' + c + '\u3002',
    nothingCopied: '\u5c1a\u672a\u8907\u88fd\u4efb\u4f55\u5b57\u5f62\u3002',
    importing: '\u6b63\u5728\u8b80\u53d6\u5b57\u578b\u2026', imported: (cp, c) => '\u5b57\u578b\u7684 ' + cp + ' \u5df2\u6210\u70ba ' + c + ' \u7684\u5b57\u5f62\u3002',
    needFont: '\u8acb\u8f38\u5165\u5b57\u578b\u6a94\u8207\u5b57\u5143\u3002', failed: '\u5931\u6557', offline: '\u7de8\u8f2f\u5668\u7684\u4f3a\u670d\u5668\u6c92\u6709\u56de\u61c9\u3002',
    undone: '\u5df2\u5fa9\u539f\u3002', redone: '\u5df2\u91cd\u505a\u3002', nothingUndo: '\u6c92\u6709\u53ef\u5fa9\u539f\u7684\u52d5\u4f5c\u3002', nothingRedo: '\u6c92\u6709\u53ef\u91cd\u505a\u7684\u52d5\u4f5c\u3002',
    deleted: c => '\u5df2\u522a\u9664 ' + c + ' \u7684\u5b57\u5f62\u3002', added: c => '\u5df2\u5728 ' + c + ' \u65b0\u589e\u5b57\u5f62\u3002',
    topRowNote: '\u7070\u8272\u7684\u9996\u5217\u4e0d\u5b58\u653e\u5728 16 \u9ede CMEX \u9020\u5b57\u6a94\u4e2d\u3002',
    changedGlyph: c => '\u5df2\u4fee\u6539 ' + c + ' \u7684\u5b57\u5f62\uff08\u5c1a\u672a\u5132\u5b58\uff09\u3002',
    reloadKeep: '\u91cd\u65b0\u8f09\u5165\u4e26\u4fdd\u7559\u6211\u7684\u4fee\u6539',
    kept: n => '\u5df2\u91cd\u65b0\u8b80\u53d6\u6a94\u6848\uff0c\u4e26\u5c07\u672c\u9801 ' + n + ' \u500b\u5b57\u5f62\u7684\u4fee\u6539\u5957\u7528\u5176\u4e0a\uff0c\u5c1a\u672a\u5132\u5b58\u3002',
    fontFace: '\u5b57\u9762',
    topRowRefused: '16 \u9ede CMEX \u9020\u5b57\u6a94\u4e0d\u5b58\u653e\u9996\u5217\uff1a\u9996\u5217\u4e0d\u80fd\u756b\u4e0a\u7b46\u756b\u3002',
  },
};

// The system's reason of a refusal, in the page's language where it has
// words for it, else as the system says it.
function sys(d) {
  return (d.errno && t.errnos[d.errno]) || d.system || '';
}

// A refusal of the server in the page's language; the server's English
// words where the page has none.
function explain(data, status) {
  const r = data.reason && t.reasons[data.reason];
  if (r) return typeof r === 'function' ? r(data) : r;
  return data.error || String(status);
}

const chinese = ['zh-tw', 'zh-hk', 'zh-mo'].includes(String(navigator.language || '').toLowerCase());
const t = chinese ? texts.zh : texts.en;

function applyTexts() {
  document.documentElement.lang = chinese ? 'zh-Hant' : 'en';
  for (const el of document.querySelectorAll('[data-i18n]')) el.textContent = t[el.dataset.i18n];
  for (const el of document.querySelectorAll('[data-i18n-title]')) el.title = t[el.dataset.i18nTitle];
  for (const el of document.querySelectorAll('[data-i18n-placeholder]')) el.placeholder = t[el.dataset.i18nPlaceholder];
}

// ---- Codes ----

// Big5 trail bytes: 40-7E and A1-FE, in rows of sixteen from 40 and from A0.
const rowStarts = [0x40, 0x50, 0x60, 0x70, 0xa0, 0xb0, 0xc0, 0xd0, 0xe0, 0xf0];
const isTrail = b => (b >= 0x40 && b <= 0x7e) || (b >= 0xa1 && b <= 0xfe);
// The user-defined areas: FA40-FEFE, 8E40-A0FE, 8140-8DFE; whole lead bytes.
const isUserLead = l => (l >= 0xfa && l <= 0xfe) || (l >= 0x8e && l <= 0xa0) || (l >= 0x81 && l <= 0x8d);
const hex2 = v => v.toString(16).toUpperCase().padStart(2, '0');
const codeText = c => hex2(c >> 8) + hex2(c & 0xff);

// The private-use code point of a user-defined code: its ETen code.
function puaOf(code) {
  const lead = code >> 8, trail = code & 0xff;
  const pos = trail <= 0x7e ? trail - 0x40 : trail - 0xa1 + 63;
  let before;
  if (lead >= 0xfa) before = (lead - 0xfa) * 157;
  else if (lead >= 0x8e) before = 785 + (lead - 0x8e) * 157;
  else before = 785 + 2983 + (lead - 0x81) * 157;
  return 0xe000 + before + pos;
}

// ---- State ----

const state = {
  token: new URLSearchParams(location.search).get('token') || '',
  file: null,          // kind, size, name, path, font_name, version
  glyphs: new Map(),   // code -> pixels
  order: [],           // codes in file order; new codes at the end
  saved: new Map(),    // code -> pixels as last read or saved
  changed: new Set(),  // codes whose glyph differs from saved
  current: 0xfa40,
  lead: 0xfa,
  tool: 'pen',
  undo: [],
  redo: [],
  clipboard: null,
  stroke: null,        // the drag under way
  ended: false,
};
const maxHistory = 500;

const $ = id => document.getElementById(id);
const size = () => state.file.size;
const leads = () => {
  const all = [];
  for (let l = 0x81; l <= 0xfe; l++) if (state.file.kind === 'CWIN' || isUserLead(l)) all.push(l);
  return all;
};
const holds = code => state.file.kind === 'CWIN' || isUserLead(code >> 8);
// Rows at the top of a glyph that the file does not store: a CMEX file of
// size 16 keeps the lower 15 rows. No ink goes there.
const unstored = () => (state.file && state.file.kind === 'CMEX' && state.file.size === 16 ? 1 : 0);
const unstoredInk = px => px !== null && px.subarray(0, unstored() * size()).some(v => v);

// ---- Pixels ----

function fromHex(hex) {
  const n = size(), row = (n + 7) >> 3, px = new Uint8Array(n * n);
  for (let y = 0; y < n; y++)
    for (let x = 0; x < n; x++) {
      const byte = parseInt(hex.substr((y * row + (x >> 3)) * 2, 2), 16);
      px[y * n + x] = (byte >> (7 - (x & 7))) & 1;
    }
  return px;
}

function toHex(px) {
  const n = size(), row = (n + 7) >> 3;
  let out = '';
  for (let y = 0; y < n; y++)
    for (let b = 0; b < row; b++) {
      let v = 0;
      for (let k = 0; k < 8; k++) {
        const x = b * 8 + k;
        if (x < n && px[y * n + x]) v |= 0x80 >> k;
      }
      out += v.toString(16).padStart(2, '0');
    }
  return out;
}

const same = (a, b) => (a === null || b === null ? a === b : a.length === b.length && a.every((v, i) => v === b[i]));

// ---- Changes and history ----

function setGlyph(code, px) {
  if (px === null) {
    state.glyphs.delete(code);
    state.order = state.order.filter(c => c !== code);
  } else {
    if (!state.glyphs.has(code)) state.order.push(code);
    state.glyphs.set(code, px);
  }
  const saved = state.saved.has(code) ? state.saved.get(code) : null;
  if (same(saved, px)) state.changed.delete(code);
  else state.changed.add(code);
}

// One step of the history: the glyph of code before and after it.
function commit(code, before, after) {
  const refused = unstoredInk(after);
  if (refused) {
    after = after.slice();
    after.fill(0, 0, unstored() * size());
  }
  if (!same(before, after)) {
    state.undo.push({ code, before, after });
    if (state.undo.length > maxHistory) state.undo.shift();
    state.redo = [];
    setGlyph(code, after);
    refresh(code);
    say(t.changedGlyph(codeText(code)));
  }
  if (refused) say(t.topRowRefused, 'error');
  return !same(before, after);
}

function stepBack(from, to, message) {
  const op = from.pop();
  if (!op) return false;
  to.push(op);
  const back = from === state.undo;
  setGlyph(op.code, back ? op.before : op.after);
  select(op.code);
  say(message);
  return true;
}

const undo = () => stepBack(state.undo, state.redo, t.undone) || say(t.nothingUndo);
const redo = () => stepBack(state.redo, state.undo, t.redone) || say(t.nothingRedo);

function currentPixels() {
  return state.glyphs.get(state.current) || null;
}

// A whole-glyph change of the selected code: f takes a copy and changes it.
// f takes the rows the file stores, n wide and h high, and may change
// them in place or return new ones.
function change(f) {
  const before = currentPixels();
  const n = size(), top = unstored() * n;
  const px = before ? before.slice() : new Uint8Array(n * n);
  const rows = px.slice(top);
  const out = new Uint8Array(n * n);
  out.set(f(rows, n, n - unstored()) || rows, top);
  commit(state.current, before, out);
}

const ops = {
  clear: px => px.fill(0),
  invert: px => px.map(v => 1 - v),
  'flip-h': (px, w) => px.map((_, i) => px[Math.floor(i / w) * w + (w - 1 - (i % w))]),
  'flip-v': (px, w, h) => px.map((_, i) => px[(h - 1 - Math.floor(i / w)) * w + (i % w)]),
  'shift-left': (px, w, h) => shifted(px, w, h, -1, 0),
  'shift-right': (px, w, h) => shifted(px, w, h, 1, 0),
  'shift-up': (px, w, h) => shifted(px, w, h, 0, -1),
  'shift-down': (px, w, h) => shifted(px, w, h, 0, 1),
};

// Moved by one pixel; what leaves the cell is gone (Undo brings it back).
function shifted(px, w, h, dx, dy) {
  const out = new Uint8Array(w * h);
  for (let y = 0; y < h; y++)
    for (let x = 0; x < w; x++) {
      const sx = x - dx, sy = y - dy;
      if (sx >= 0 && sx < w && sy >= 0 && sy < h) out[y * w + x] = px[sy * w + sx];
    }
  return out;
}

// ---- Drawing ----

const canvas = $('editor');
const ctx = canvas.getContext('2d');
let cellPx = 10;

function layoutEditor() {
  if (!state.file) return;
  const wrap = $('canvas-wrap');
  const n = size();
  const room = Math.min(wrap.clientWidth, wrap.clientHeight) - 24;
  cellPx = Math.max(4, Math.floor(room / n));
  const ratio = window.devicePixelRatio || 1;
  const side = cellPx * n + 1;
  canvas.style.width = side + 'px';
  canvas.style.height = side + 'px';
  canvas.width = Math.round(side * ratio);
  canvas.height = Math.round(side * ratio);
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  drawEditor();
}

const unstoredFill = '#c8ccd2';

function drawEditor(px) {
  const n = size();
  px = px || currentPixels() || new Uint8Array(n * n);
  const side = cellPx * n + 1;
  ctx.fillStyle = '#ffffff';
  ctx.fillRect(0, 0, side, side);
  // The rows the file does not store, in grey: nothing can be drawn there.
  ctx.fillStyle = unstoredFill;
  ctx.fillRect(0, 0, side, unstored() * cellPx + 0.5);
  ctx.fillStyle = '#111111';
  for (let y = 0; y < n; y++)
    for (let x = 0; x < n; x++) if (px[y * n + x]) ctx.fillRect(x * cellPx + 0.5, y * cellPx + 0.5, cellPx, cellPx);
  for (let i = 0; i <= n; i++) {
    // Small cells keep only every fourth line, or the grid hides the glyph.
    if (cellPx < 6 && i % 4 !== 0) continue;
    const p = i * cellPx + 0.5;
    ctx.strokeStyle = i === n / 2 ? '#8fb3ea' : i % 4 === 0 ? '#c3c8cf' : '#e3e6ea';
    ctx.beginPath();
    ctx.moveTo(p, 0.5);
    ctx.lineTo(p, side - 0.5);
    ctx.moveTo(0.5, p);
    ctx.lineTo(side - 0.5, p);
    ctx.stroke();
  }
  ctx.strokeStyle = '#9aa1ab';
  ctx.strokeRect(0.5, 0.5, side - 1, side - 1);
}

function pixelAt(e) {
  const r = canvas.getBoundingClientRect();
  const n = size();
  const x = Math.floor(((e.clientX - r.left) / r.width) * n);
  const y = Math.floor(((e.clientY - r.top) / r.height) * n);
  return { x: Math.min(n - 1, Math.max(0, x)), y: Math.min(n - 1, Math.max(0, y)) };
}

function line(px, n, a, b, v) {
  let x = a.x, y = a.y;
  const dx = Math.abs(b.x - x), dy = -Math.abs(b.y - y);
  const sx = x < b.x ? 1 : -1, sy = y < b.y ? 1 : -1;
  let err = dx + dy;
  for (;;) {
    if (y >= unstored()) px[y * n + x] = v;
    else if (v && state.stroke) state.stroke.refused = true;
    if (x === b.x && y === b.y) return;
    const e2 = 2 * err;
    if (e2 >= dy) { err += dy; x += sx; }
    if (e2 <= dx) { err += dx; y += sy; }
  }
}

canvas.addEventListener('contextmenu', e => e.preventDefault());
canvas.addEventListener('pointerdown', e => {
  if (!state.file || state.ended) return;
  e.preventDefault();
  canvas.setPointerCapture(e.pointerId);
  const n = size();
  const before = currentPixels();
  const value = state.tool === 'eraser' || e.button === 2 ? 0 : 1;
  const start = pixelAt(e);
  const px = before ? before.slice() : new Uint8Array(n * n);
  state.stroke = { before, px, value, start, last: start, base: px.slice(), refused: false };
  line(px, n, start, start, value);
  drawEditor(px);
});
canvas.addEventListener('pointermove', e => {
  const s = state.stroke;
  if (!s) return;
  const n = size();
  const at = pixelAt(e);
  if (state.tool === 'line') {
    s.px = s.base.slice();
    s.refused = false;
    line(s.px, n, s.start, at, s.value);
  } else {
    line(s.px, n, s.last, at, s.value);
  }
  s.last = at;
  drawEditor(s.px);
});
function endStroke() {
  const s = state.stroke;
  if (!s) return;
  state.stroke = null;
  // A stroke only over the rows the file does not store changes nothing.
  if ((s.refused && same(s.px, s.base)) || !commit(state.current, s.before, s.px)) drawEditor();
  if (s.refused) say(t.topRowRefused, 'error');
}
canvas.addEventListener('pointerup', endStroke);
canvas.addEventListener('pointercancel', endStroke);

// ---- Grid ----

function drawGlyph(cv, px) {
  const n = size();
  cv.width = n;
  cv.height = n;
  const c = cv.getContext('2d');
  const img = c.createImageData(n, n);
  for (let i = 0; i < n * n; i++) {
    const v = px[i] ? 17 : 255;
    img.data[i * 4] = img.data[i * 4 + 1] = img.data[i * 4 + 2] = v;
    img.data[i * 4 + 3] = px[i] ? 255 : 0;
  }
  c.putImageData(img, 0, 0);
}

function leadCount(l) {
  let k = 0;
  for (const c of state.glyphs.keys()) if (c >> 8 === l) k++;
  return k;
}

function fillLeads() {
  const sel = $('lead');
  const only = $('only-glyphs').checked;
  sel.textContent = '';
  for (const l of leads()) {
    const k = leadCount(l);
    if (only && k === 0 && l !== state.lead) continue;
    const o = document.createElement('option');
    o.value = String(l);
    o.textContent = hex2(l) + (k ? '  (' + k + ')' : '');
    sel.append(o);
  }
  sel.value = String(state.lead);
}

function buildGrid() {
  const grid = $('grid');
  const only = $('only-glyphs').checked;
  grid.textContent = '';
  grid.append(Object.assign(document.createElement('div'), { className: 'head' }));
  for (let i = 0; i < 16; i++)
    grid.append(Object.assign(document.createElement('div'), { className: 'head', textContent: i.toString(16).toUpperCase() }));
  for (const start of rowStarts) {
    let any = false;
    const cells = [];
    for (let i = 0; i < 16; i++) {
      const trail = start + i;
      const code = (state.lead << 8) | trail;
      if (!isTrail(trail)) {
        cells.push(Object.assign(document.createElement('div'), { className: 'cell void' }));
        continue;
      }
      const cell = document.createElement('button');
      cell.type = 'button';
      cell.className = 'cell';
      cell.dataset.code = codeText(code);
      cell.title = codeText(code);
      cell.append(document.createElement('canvas'));
      paintCell(cell, code);
      if (state.glyphs.has(code)) any = true;
      else if (only) cell.classList.add('gone');
      cells.push(cell);
    }
    const label = Object.assign(document.createElement('div'), {
      className: 'row-label', textContent: hex2(state.lead) + hex2(start).charAt(0) + 'x',
    });
    const hide = only && !any;
    for (const el of [label, ...cells]) {
      if (hide) el.classList.add('row-hidden');
      grid.append(el);
    }
  }
}

function paintCell(cell, code) {
  const px = state.glyphs.get(code);
  cell.classList.toggle('has', !!px);
  cell.classList.toggle('free', !px && isUserLead(code >> 8));
  cell.classList.toggle('std', !isUserLead(code >> 8));
  cell.classList.toggle('changed', state.changed.has(code));
  cell.classList.toggle('selected', code === state.current);
  const cv = cell.querySelector('canvas');
  if (px) {
    // One screen pixel a glyph pixel where the cell has room, else smaller.
    const n = size();
    drawGlyph(cv, px);
    cv.style.width = cv.style.height = Math.min(n, 28) + 'px';
    cv.style.imageRendering = n > 28 ? 'auto' : 'pixelated';
  } else {
    cv.width = cv.height = 0;
  }
}

function cellOf(code) {
  return $('grid').querySelector('[data-code="' + codeText(code) + '"]');
}

$('grid').addEventListener('click', e => {
  const cell = e.target.closest('[data-code]');
  if (cell) select(parseInt(cell.dataset.code, 16));
});

// ---- Selection and panels ----

function select(code) {
  const old = state.current;
  state.current = code;
  if (code >> 8 !== state.lead) {
    state.lead = code >> 8;
    fillLeads();
    buildGrid();
  } else {
    const a = cellOf(old);
    if (a) paintCell(a, old);
  }
  refresh(code);
}

// Shows a change of code everywhere it appears.
function refresh(code) {
  const cell = cellOf(code);
  if (cell) paintCell(cell, code);
  if (code === state.current) {
    drawEditor();
    showCode();
    drawPreview();
  }
  showCounts();
}

function showCode() {
  const code = state.current;
  const has = state.glyphs.has(code);
  $('code-label').textContent = codeText(code);
  $('code-point').textContent = isUserLead(code >> 8) ? 'U+' + puaOf(code).toString(16).toUpperCase() : '';
  $('code-state').textContent = has ? '' : isUserLead(code >> 8) ? t.stateFree : t.stateStd;
  document.querySelector('[data-action="add"]').disabled = has;
  document.querySelector('[data-action="delete"]').disabled = !has;
  document.querySelector('[data-action="undo"]').disabled = state.undo.length === 0;
  document.querySelector('[data-action="redo"]').disabled = state.redo.length === 0;
  document.querySelector('[data-action="paste"]').disabled = state.clipboard === null;
}

function showCounts() {
  const f = state.file;
  $('file-facts').textContent = t.facts(f.kind, f.size, state.glyphs.size);
  $('unsaved').textContent = state.changed.size ? t.unsaved(state.changed.size) : '';
  $('facts-list').textContent = '';
  for (const [k, v] of [[t.factKind, f.kind], [t.factSize, f.size + '\u00d7' + f.size],
    [t.factCount, String(state.glyphs.size)], [t.factName, f.font_name], [t.factPath, f.path]]) {
    $('facts-list').append(Object.assign(document.createElement('dt'), { textContent: k }),
      Object.assign(document.createElement('dd'), { textContent: v }));
  }
  showCode();
}

// The glyph at its real size: one pixel of the glyph to one pixel of the
// screen, beside text of the same size.
function drawPreview() {
  const n = size();
  const px = currentPixels() || new Uint8Array(n * n);
  const ratio = window.devicePixelRatio || 1;
  for (const [id, scale] of [['sample-1', 1], ['sample-2', 2]]) {
    const box = $(id);
    box.textContent = '';
    const cssPx = (n * scale) / ratio;
    box.style.fontSize = cssPx + 'px';
    const cv = document.createElement('canvas');
    drawGlyph(cv, px);
    cv.style.width = cv.style.height = cssPx + 'px';
    // As much text on each side as the panel has room for at this size.
    const room = n * scale <= 24 ? 2 : n * scale <= 64 ? 1 : 0;
    const left = (chinese ? '\u9020\u5b57' : 'Ab').slice(2 - room);
    const right = (chinese ? '\u5b57\u578b' : 'cd').slice(0, room);
    box.append(left, cv, right);
  }
}

let sayTimer = 0;
function say(message, kind) {
  const el = $('status');
  el.textContent = message;
  el.className = 'status' + (kind ? ' ' + kind : '');
  clearTimeout(sayTimer);
  if (kind !== 'error') sayTimer = setTimeout(() => { if (el.textContent === message) el.textContent = ''; }, 6000);
  return true;
}

// ---- Server ----

async function call(method, path, body) {
  const init = { method, headers: { 'X-Glyforge-Token': state.token }, cache: 'no-store' };
  if (body !== undefined) {
    init.headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body);
  }
  let res;
  try {
    res = await fetch(path, init);
  } catch (err) {
    return { status: 0, data: { error: t.offline } };
  }
  let data = {};
  try { data = await res.json(); } catch (err) { data = {}; }
  return { status: res.status, data };
}

async function load() {
  say(t.loading);
  const { status, data } = await call('GET', '/api/file');
  if (status !== 200) {
    say(t.failed + ': ' + explain(data, status), 'error');
    return false;
  }
  state.file = data;
  state.glyphs = new Map();
  state.saved = new Map();
  state.order = [];
  state.changed = new Set();
  state.undo = [];
  state.redo = [];
  for (const g of data.glyphs) {
    const code = parseInt(g.code, 16);
    const px = fromHex(g.ink);
    state.glyphs.set(code, px);
    state.saved.set(code, px);
    state.order.push(code);
  }
  delete state.file.glyphs;
  if (!holds(state.current)) state.current = 0xfa40;
  if (!state.glyphs.has(state.current) && state.order.length) state.current = state.order[0];
  state.lead = state.current >> 8;
  $('file-name').textContent = data.name;
  $('row-note').hidden = unstored() === 0;
  document.title = data.name + ' \u2013 glyforge';
  fillLeads();
  buildGrid();
  layoutEditor();
  refresh(state.current);
  say(t.loaded(state.glyphs.size), 'ok');
  return true;
}

async function save() {
  if (!state.file || state.ended) return;
  say(t.saving);
  const glyphs = state.order.map(c => ({ code: codeText(c), ink: toHex(state.glyphs.get(c)) }));
  const { status, data } = await call('POST', '/api/save', { version: state.file.version, glyphs });
  if (status === 200) {
    state.file.version = data.version;
    state.saved = new Map(state.glyphs);
    const was = [...state.changed];
    state.changed = new Set();
    for (const c of was) { const cell = cellOf(c); if (cell) paintCell(cell, c); }
    showCounts();
    if (data.warning) return say(t.saved(data.saved) + ' ' + ((data.reason && t.reasons[data.reason]) || data.warning), 'error');
    return say(t.saved(data.saved), 'ok');
  }
  const reason = explain(data, status);
  say(t.saveRefused + ': ' + reason, 'error');
  // A file that changed under the page: read it again, or go on editing.
  if (data.reason === 'changed' || data.reason === 'stale') conflict(reason);
}

// The faces of the font named, offered when it is a collection of several.
let facesOf = '';
async function listFaces() {
  const font = $('font-path').value.trim();
  const label = $('font-face-label'), sel = $('font-face');
  if (font === facesOf) return;
  facesOf = font;
  label.hidden = true;
  sel.textContent = '';
  if (!font) return;
  const { status, data } = await call('GET', '/api/faces?font=' + encodeURIComponent(font));
  if (status !== 200 || $('font-path').value.trim() !== font || data.faces.length < 2) return;
  data.faces.forEach((f, i) => {
    sel.append(Object.assign(document.createElement('option'), { value: String(i), textContent: i + ': ' + f.family + ' ' + f.style }));
  });
  label.hidden = false;
}

// The file as it is on disk now, with this page's unsaved glyphs put over
// it: the changes stay marked as not saved until Save.
async function reloadKeeping() {
  const mine = new Map();
  for (const c of state.changed) mine.set(c, state.glyphs.has(c) ? state.glyphs.get(c) : null);
  $('dialog').hidden = true;
  if (!(await load())) return;
  for (const [c, px] of mine) if (holds(c)) setGlyph(c, px);
  fillLeads();
  buildGrid();
  refresh(state.current);
  say(t.kept(mine.size), 'ok');
}

function conflict(reason) {
  $('dialog-title').textContent = t.changedTitle;
  $('dialog-text').textContent = reason.charAt(0).toUpperCase() + reason.slice(1) + (chinese ? '\u3002' : '. ') + t.changedText;
  $('dialog').hidden = false;
  document.querySelector('[data-action="reload-discard"]').focus();
}

async function reload(ask) {
  if (ask && state.changed.size && !confirm(t.reloadConfirm)) return;
  $('dialog').hidden = true;
  await load();
}

async function quit() {
  if (state.changed.size && !confirm(t.quitConfirm)) return;
  await call('POST', '/api/quit', {});
  state.ended = true;
  state.changed = new Set();
  $('ended').hidden = false;
}

async function fromFont(e) {
  e.preventDefault();
  const font = $('font-path').value.trim(), ch = $('font-char').value.trim();
  const note = $('font-note');
  note.className = 'note';
  if (!font || !ch) {
    note.textContent = t.needFont;
    return;
  }
  note.textContent = t.importing;
  const face = $('font-face-label').hidden ? 0 : Number($('font-face').value);
  const { status, data } = await call('POST', '/api/import', { font, char: ch, face });
  if (status !== 200) {
    note.textContent = explain(data, status);
    note.className = 'note error';
    return;
  }
  try { localStorage.setItem('glyforge-font', font); } catch (err) { /* private mode */ }
  commit(state.current, currentPixels(), fromHex(data.ink));
  note.textContent = t.imported(data.code_point, codeText(state.current));
  say(note.textContent, 'ok');
}

// ---- Commands ----

function act(name) {
  if (!state.file || state.ended) return;
  const code = codeText(state.current);
  switch (name) {
    case 'save': return save();
    case 'reload': return reload(true);
    case 'reload-discard': return reload(false);
    case 'reload-keep': return reloadKeeping();
    case 'keep-editing': $('dialog').hidden = true; return;
    case 'quit': return quit();
    case 'undo': return undo();
    case 'redo': return redo();
    case 'copy':
      if (!currentPixels()) return;
      state.clipboard = currentPixels().slice();
      showCode();
      return say(t.copied(code));
    case 'paste':
      if (!state.clipboard) return say(t.nothingCopied);
      commit(state.current, currentPixels(), state.clipboard.slice());
      return say(t.pasted(code));
    case 'add':
      if (currentPixels()) return;
      commit(state.current, null, new Uint8Array(size() * size()));
      return say(t.added(code));
    case 'delete':
      if (!currentPixels()) return;
      commit(state.current, currentPixels(), null);
      return say(t.deleted(code));
    case 'prev-lead': case 'next-lead': {
      const all = leads(), i = all.indexOf(state.lead);
      const l = all[(i + (name === 'next-lead' ? 1 : all.length - 1)) % all.length];
      return select((l << 8) | 0x40);
    }
    default:
      if (ops[name]) change(ops[name]);
  }
}

function setTool(name) {
  state.tool = name;
  for (const b of document.querySelectorAll('[data-tool]')) b.setAttribute('aria-pressed', String(b.dataset.tool === name));
}

document.addEventListener('click', e => {
  const b = e.target.closest('button');
  if (!b) return;
  if (b.dataset.tool) setTool(b.dataset.tool);
  else if (b.dataset.action && b.dataset.action !== 'import') act(b.dataset.action);
});

$('lead').addEventListener('change', e => select((Number(e.target.value) << 8) | 0x40));
$('only-glyphs').addEventListener('change', () => { fillLeads(); buildGrid(); });
$('jump-form').addEventListener('submit', e => {
  e.preventDefault();
  const text = $('jump').value.trim().toUpperCase().replace(/^0X/, '');
  const code = /^[0-9A-F]{4}$/.test(text) ? parseInt(text, 16) : -1;
  if (code < 0 || !isTrail(code & 0xff) || code >> 8 < 0x81 || code >> 8 > 0xfe || !holds(code))
    return say(t.notCode($('jump').value), 'error');
  select(code);
});
$('font-form').addEventListener('submit', fromFont);
$('font-path').addEventListener('change', listFaces);

const keys = {
  ArrowLeft: 'shift-left', ArrowRight: 'shift-right', ArrowUp: 'shift-up', ArrowDown: 'shift-down',
};
document.addEventListener('keydown', e => {
  const typing = e.target.closest && e.target.closest('input, select, textarea');
  const ctrl = e.ctrlKey || e.metaKey;
  const k = e.key.toLowerCase();
  if (ctrl && k === 's') { e.preventDefault(); return act('save'); }
  if (typing || !$('dialog').hidden) return;
  if (ctrl && k === 'z') { e.preventDefault(); return act(e.shiftKey ? 'redo' : 'undo'); }
  if (ctrl && k === 'y') { e.preventDefault(); return act('redo'); }
  if (ctrl && k === 'c') { e.preventDefault(); return act('copy'); }
  if (ctrl && k === 'v') { e.preventDefault(); return act('paste'); }
  if (ctrl || e.altKey) return;
  if (keys[e.key]) { e.preventDefault(); return act(keys[e.key]); }
  if (k === 'p') setTool('pen');
  if (k === 'e') setTool('eraser');
  if (k === 'l') setTool('line');
});

window.addEventListener('beforeunload', e => {
  if (state.changed.size && !state.ended) {
    e.preventDefault();
    e.returnValue = '';
  }
});
window.addEventListener('resize', layoutEditor);

applyTexts();
setTool('pen');
try { $('font-path').value = localStorage.getItem('glyforge-font') || ''; } catch (err) { /* private mode */ }
load().then(listFaces);
