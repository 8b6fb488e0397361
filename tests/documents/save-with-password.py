#!/usr/bin/python3
# Saves a document as a password-protected ODT with LibreOffice, which has no command-line
# option for it: through its UNO bridge, from a headless LibreOffice of its own.
#   save-with-password.py SOURCE TARGET PROFILE-FOLDER
# The password is "senha". Needs python3-uno.
import os
import subprocess
import sys
import time

import uno
from com.sun.star.beans import PropertyValue


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


source, target, profile = (os.path.abspath(a) for a in sys.argv[1:4])
pipe = 'lorvik-%d' % os.getpid()
office = subprocess.Popen(['soffice', '-env:UserInstallation=' + uno.systemPathToFileUrl(profile),
                           '--headless', '--invisible', '--norestore', '--nologo',
                           '--accept=pipe,name=%s;urp;' % pipe],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          start_new_session=True)
try:
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext(
        'com.sun.star.bridge.UnoUrlResolver', local)
    document = None
    # LibreOffice takes a moment to listen, and a moment more before it loads documents.
    for _ in range(600):
        try:
            context = resolver.resolve('uno:pipe,name=%s;urp;StarOffice.ComponentContext' % pipe)
            desktop = context.ServiceManager.createInstanceWithContext(
                'com.sun.star.frame.Desktop', context)
            document = desktop.loadComponentFromURL(
                uno.systemPathToFileUrl(source), '_blank', 0, (prop('Hidden', True),))
            if document is not None:
                break
        except Exception:
            pass
        time.sleep(0.1)
    if document is None:
        sys.exit('LibreOffice did not load ' + source)
    document.storeToURL(uno.systemPathToFileUrl(target),
                        (prop('FilterName', 'writer8'), prop('Password', 'senha')))
    document.close(True)
    desktop.terminate()
    office.wait(timeout=30)
finally:
    if office.poll() is None:
        os.killpg(office.pid, 9)
    office.wait()
