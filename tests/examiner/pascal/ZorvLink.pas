{ Stand-in for the client unit: the names instrumented units call, with no viewer behind them. }
unit ZorvLink;

{$mode objfpc}{$H+}

interface

const
  mtGeneral = 0;
  mtInfo = 1;
  mtWarning = 2;
  mtError = 3;

procedure AddDebug(Sender: TObject; MessageStr: string; MessageType: Integer; MessageGroup: string;
  MessageID: string; UnitFileName: string; RemoteComputer: string);

implementation

procedure AddDebug(Sender: TObject; MessageStr: string; MessageType: Integer; MessageGroup: string;
  MessageID: string; UnitFileName: string; RemoteComputer: string);
begin
end;

end.
