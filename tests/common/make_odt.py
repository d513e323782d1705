#!/usr/bin/python3
"""Writes an OpenDocument text of N pages (one numbered paragraph per page): make_odt.py OUT N"""
import sys
import zipfile

out, pages = sys.argv[1], int(sys.argv[2])
paragraphs = "".join(
    '<text:p text:style-name="%s">Page %d of the office document</text:p>' % ("First" if n == 1 else "Break", n)
    for n in range(1, pages + 1))
content = (
    '<?xml version="1.0" encoding="UTF-8"?>'
    '<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"'
    ' xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"'
    ' xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"'
    ' xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.2">'
    '<office:automatic-styles>'
    '<style:style style:name="First" style:family="paragraph"/>'
    '<style:style style:name="Break" style:family="paragraph">'
    '<style:paragraph-properties fo:break-before="page"/></style:style>'
    '</office:automatic-styles>'
    '<office:body><office:text>' + paragraphs + '</office:text></office:body></office:document-content>')
manifest = (
    '<?xml version="1.0" encoding="UTF-8"?>'
    '<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">'
    '<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.text"/>'
    '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>'
    '</manifest:manifest>')
with zipfile.ZipFile(out, "w") as odt:
    odt.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.text", zipfile.ZIP_STORED)
    odt.writestr("content.xml", content, zipfile.ZIP_DEFLATED)
    odt.writestr("META-INF/manifest.xml", manifest, zipfile.ZIP_DEFLATED)
