<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="sw_KE">
<context>
    <name>PdfMainWindow</name>
    <message>
        <source>Quirepane</source>
        <comment>Application Name</comment>
        <translation>Quirepane Mtazamaji</translation>
    </message>
</context>
</TS>
