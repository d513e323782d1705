"""The extension's commands: "Send as fax" and "Mass fax" of the menu and tool bar run the fax
add-in's program for the document of the frame they were chosen in."""

import unohelper
from com.sun.star.frame import XDispatch, XDispatchProvider
from com.sun.star.lang import XInitialization, XServiceInfo

import quorvane_writer_bridge

IMPLEMENTATION = "com.dravik.quorvane.writer.Commands"
SERVICES = ("com.sun.star.frame.ProtocolHandler",)
PROTOCOL = "com.dravik.quorvane.writer:"
COMMANDS = {"SendAsFax": "send-as-fax", "MassFax": "mass-fax"}


class QuorvaneWriterCommands(unohelper.Base, XInitialization, XDispatchProvider, XDispatch, XServiceInfo):
    def __init__(self, ctx):
        self.ctx = ctx
        self.frame = None

    def initialize(self, arguments):
        if arguments:
            self.frame = arguments[0]

    def queryDispatch(self, url, target, flags):
        if url.Protocol == PROTOCOL and url.Path in COMMANDS:
            return self
        return None

    def queryDispatches(self, requests):
        return tuple(self.queryDispatch(r.FeatureURL, r.FrameName, r.SearchFlags) for r in requests)

    def dispatch(self, url, arguments):
        command = COMMANDS.get(url.Path)
        if command is None or self.frame is None:
            return
        document = self.frame.getController().getModel()
        quorvane_writer_bridge.run_command_in_background(self.ctx, document, [command], self.frame)

    def addStatusListener(self, listener, url):
        pass

    def removeStatusListener(self, listener, url):
        pass

    def getImplementationName(self):
        return IMPLEMENTATION

    def supportsService(self, name):
        return name in SERVICES

    def getSupportedServiceNames(self):
        return SERVICES


g_ImplementationHelper = unohelper.ImplementationHelper()
g_ImplementationHelper.addImplementation(QuorvaneWriterCommands, IMPLEMENTATION, SERVICES)
