# Puts the site together (cmake -P, run by the site target): the page's
# files, the program and the font.
file(REMOVE_RECURSE ${SITE_DIR})
file(MAKE_DIRECTORY ${SITE_DIR})
file(GLOB page_files ${PAGE_DIR}/*)
file(COPY ${page_files} DESTINATION ${SITE_DIR})
file(COPY ${PROGRAM_DIR}/tavo.js ${PROGRAM_DIR}/tavo.wasm DESTINATION ${SITE_DIR})
file(GLOB font_files ${FONT_DIR}/*)
file(COPY ${font_files} DESTINATION ${SITE_DIR})
