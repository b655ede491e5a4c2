{ Runs the instrumented form units; exit code 4 when a message dialog got the wrong type. }
program ExaminedProgram;

uses
  ExaminedDialogsFirst, ExaminedZorvLinkFirst;

var
  First: TFormDialogsFirst;
  Second: TFormZorvLinkFirst;

begin
  First := TFormDialogsFirst.Create;
  First.Button1Click(nil);
  First.Free;
  Second := TFormZorvLinkFirst.Create;
  Second.Button1Click(nil);
  Second.Free;
end.
