# Runs at install time, with CMAKE_INSTALL_PREFIX the prefix really installed
# to. Pages are compressed as Debian installs them (gzip -9n: no name or time in
# the header, so the same page gives the same bytes).

# gzip_into(SOURCE GZ): GZ is SOURCE compressed.
function(gzip_into source gz)
  execute_process(COMMAND gzip -9n -c ${source} OUTPUT_FILE ${gz} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${source}: ${status}")
  endif()
endfunction()

file(MAKE_DIRECTORY ${PEDIDO_DOC_WORK_DIR})

# install_page(SOURCE LANGUAGE_DIR): the page SOURCE, its placeholders filled
# in, as man/LANGUAGE_DIR/man1/pedido.1.gz ("" for the English one).
set(PEDIDO_DATADIR ${CMAKE_INSTALL_PREFIX}/${PEDIDO_DATADIR_RELATIVE})
function(install_page source language_dir)
  file(READ ${source} page)
  string(CONFIGURE "${page}" page @ONLY)
  set(work ${PEDIDO_DOC_WORK_DIR}/${language_dir})
  file(MAKE_DIRECTORY ${work})
  file(WRITE ${work}/pedido.1 "${page}")
  gzip_into(${work}/pedido.1 ${work}/pedido.1.gz)
  string(REGEX REPLACE "//+" "/" destination "${CMAKE_INSTALL_PREFIX}/${PEDIDO_MANDIR}/${language_dir}/man1")
  file(INSTALL ${work}/pedido.1.gz DESTINATION ${destination})
endfunction()
install_page(${PEDIDO_DOC_SOURCE_DIR}/pedido.1 "")
install_page(${PEDIDO_DOC_SOURCE_DIR}/pt_BR/pedido.1 pt_BR)

# A package whose version has no Debian revision keeps its changelog as changelog.gz.
gzip_into(${PEDIDO_DOC_SOURCE_DIR}/debian/changelog ${PEDIDO_DOC_WORK_DIR}/changelog.gz)
file(INSTALL ${PEDIDO_DOC_SOURCE_DIR}/debian/copyright ${PEDIDO_DOC_WORK_DIR}/changelog.gz
     DESTINATION ${CMAKE_INSTALL_PREFIX}/${PEDIDO_DOCDIR})
